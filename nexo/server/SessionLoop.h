#pragma once
// What a session needs of the event loop it runs on: to run work later on the loop's thread, to
// know whether it is on that thread, to create a room on the same loop, and to ask the social
// network about a token. The server implements it over an Asio io_context (IoThreads.h); tests
// implement it with a queue they run by hand.
//
// Thread safety: onLoopThread() and post() may be called from any thread; makeRoom() and
// checkToken() are called on the loop's thread.

#include <functional>
#include <memory>
#include <string>

#include "nexo/protocol/Messages.h"

namespace nexo::server {

class Directory;
class Metrics;
class RoomHost;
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
};

} // namespace nexo::server
