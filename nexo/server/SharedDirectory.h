#pragma once
// The directory that several nodes share (Redis behind it; this header knows nothing of it): open
// rooms, their matchmaking buckets, their seats and the node that holds each. Every call returns at
// once; its answer comes later on the directory's own thread, so a session posts it to its loop.
// A seat given out for another node's room comes with a ticket that the client shows there; the
// ticket is bound to its holder (the user it was claimed for), so only that user can take the seat.
//
// Thread safety: every member function may be called from any thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "nexo/server/Directory.h"

namespace nexo::server {

struct SharedClaim {
    enum class Outcome {
        NoMatch,     // no room fits
        Here,        // a seat in a room of this node, already counted in the shared directory
        Elsewhere,   // a seat in another node's room: send the client there with the ticket
        Created,     // the reserved room of a create was registered: its creator holds the first seat
        Unavailable, // the shared directory cannot be reached
    } outcome = Outcome::NoMatch;
    std::string room;
    std::string url; // Elsewhere: the node that holds the room
    std::string ticket;
};

class SharedDirectory {
  public:
    virtual ~SharedDirectory() = default;
    using ClaimDone = std::function<void(SharedClaim)>;

    // A seat in the oldest joinable room in any of `buckets` (Directory::randomBuckets), for
    // `holder`: the session's user id (a guest's carries its prefix, so it never names a verified
    // user).
    virtual void claimRandom(std::vector<std::string> buckets, std::string holder, ClaimDone done) = 0;
    // A seat in the oldest room of `twinBucket` if it is not empty; otherwise `reserved` (a room of
    // this node, its creator seated) is registered and offered to matchmaking.
    virtual void claimOrCreate(std::string twinBucket, RoomRecord reserved, std::string holder,
                               ClaimDone done) = 0;
    // True once: the ticket of a seat that matchmaking gave out for `room` of this node to
    // `holder`. Shown by anyone else, it is refused and stays for its holder.
    virtual void takeTicket(std::string room, std::string ticket, std::string holder,
                            std::function<void(bool)> done) = 0;
    // The address of the node that holds `room`, empty when no live node does (or on failure).
    virtual void locate(std::string room, std::function<void(std::string url)> done) = 0;
    // A seat that claimRandom gave out for this node's room and nobody took.
    virtual void giveBack(std::string room) = 0;
    // This node's own address, as other nodes send clients to it.
    virtual const std::string& url() const = 0;
    // Draining: this node's rooms are no longer offered, and new rooms go elsewhere.
    virtual void drain() = 0;
};

} // namespace nexo::server
