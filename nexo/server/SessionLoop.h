#pragma once
// What a session needs of the event loop it runs on: to run work later on the loop's thread, to
// know whether it is on that thread, to create a room on the same loop, and to ask the social
// network about a token. The server implements it over an Asio io_context (IoThreads.h); tests
// implement it with a queue they run by hand.
//
// Thread safety: onLoopThread() and post() may be called from any thread; makeRoom(),
// checkToken() and flushSoon() are called on the loop's thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nexo/protocol/Messages.h"

namespace nexo::server {

class Directory;
class Metrics;
class RoomHost;
class SessionCore;
struct HttpUrl;

class SessionLoop {
  public:
    virtual ~SessionLoop() = default;

    virtual bool onLoopThread() const = 0;
    virtual void post(std::function<void()> work) = 0;
    // A new room whose work runs on this loop.
    virtual std::shared_ptr<RoomHost> makeRoom(const std::string& name, const RoomOptions& options,
                                               Directory& directory, Metrics& metrics) = 0;
    // Asks `url` about `token`; done(true) runs on this loop only when the answer names `userId`.
    // Any failure, timeout (5 s) or mismatch is done(false).
    virtual void checkToken(const HttpUrl& url, const std::string& token, const std::string& userId,
                            std::function<void(bool)> done) = 0;

    // Writes what `session` has queued once the work already waiting on this loop has run, so
    // that everything one round of the loop produces for a session leaves in one write. The
    // sessions that queued output in a round share one posted task: a posted task costs an
    // allocation and a trip through the scheduler, and at tens of thousands of notifications a
    // second one per session per round was a visible share of the thread.
    void flushSoon(std::shared_ptr<SessionCore> session);

  protected:
    // Lets go of the sessions waiting for a flush that will not run (the loop is stopped); an
    // implementation whose sessions need the loop to be destroyed calls it from its destructor.
    void dropPendingFlushes() { m_flushes.clear(); }

  private:
    void flushAll();

    std::vector<std::shared_ptr<SessionCore>> m_flushes; // waiting for this round's flush
    std::vector<std::shared_ptr<SessionCore>> m_flushing;
};

} // namespace nexo::server
