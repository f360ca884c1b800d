#pragma once
// What a room needs of a connection: a way to queue an encoded frame, and to be told that it is no
// longer in the room. Sessions implement it; tests can implement it in memory.
//
// Thread safety: send() and detached() may be called from any thread (rooms call them on their
// own loop); implementations hand the work to the connection's own loop.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace nexo::server {

using Clock = std::chrono::steady_clock;

// One or more encoded messages, shared by every recipient of a broadcast. Immutable once queued.
struct OutFrame {
    std::string bytes;
    // When the request that caused it was read; set for property notifications, which the
    // write-to-notification latency histogram measures.
    Clock::time_point origin{};
    bool isNotification = false;
};
using OutFramePtr = std::shared_ptr<const OutFrame>;

class Peer {
  public:
    virtual ~Peer() = default;
    virtual std::uint64_t peerId() const = 0;
    virtual void send(OutFramePtr frame) = 0;
    // The room (identified by its address) no longer holds this connection: left, rejoin refused,
    // room gone. A connection that has moved on to another room ignores it.
    virtual void detached(const void* room) = 0;
};

using PeerRef = std::weak_ptr<Peer>;

} // namespace nexo::server
