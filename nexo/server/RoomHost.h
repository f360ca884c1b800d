#pragma once
// A room with the event loop all its changes run on. The loop itself serialises a room's work:
// each loop is run by exactly one thread, so there is no strand. The loop and the timer of the
// room's time-to-live deadlines belong to the implementation (an Asio loop in the server, a queue
// in tests); this header knows neither.
//
// Thread safety: run() and shutdown() may be called from any thread; the work runs on the loop.

#include <functional>
#include <memory>
#include <string>

#include "nexo/server/Room.h"

namespace nexo::server {

class RoomHost : public std::enable_shared_from_this<RoomHost> {
  public:
    // `epoch` is the room's time 0: now, on the server's clock.
    RoomHost(std::string name, RoomOptions options, Directory& directory, Metrics& metrics,
             Clock::time_point epoch = Clock::now())
        : m_room(std::move(name), std::move(options), epoch, directory, metrics) {}
    virtual ~RoomHost() = default;
    RoomHost(const RoomHost&) = delete;
    RoomHost& operator=(const RoomHost&) = delete;

    Clock::time_point epoch() const { return m_room.epoch(); }
    // What Peer::detached() is given to name this room.
    const void* key() const { return &m_room; }

    // Runs `work` on the room's loop, then re-arms the deadline timer. On the room's own thread
    // the work runs at once, which saves a trip through the scheduler for every request (always
    // the case with one I/O thread) and the allocation of a queued task.
    template <typename Work> void run(Work work) {
        if (onLoopThread()) {
            work(m_room);
            rearm();
            return;
        }
        post([self = shared_from_this(), work = std::move(work)]() mutable {
            work(self->m_room);
            self->rearm();
        });
    }

    // Drops every member without telling anyone and stops the timer (server shutdown).
    void shutdown() {
        post([self = shared_from_this()] {
            self->cancelTimer();
            self->m_room.shutdown();
        });
    }

  protected:
    virtual bool onLoopThread() const = 0;
    virtual void post(std::function<void()> work) = 0;
    // Arms the timer for the room's next deadline, if it has one and it is not armed for it yet;
    // when it fires, expireNow() runs.
    virtual void rearm() = 0;
    virtual void cancelTimer() = 0;

    Room& room() { return m_room; }

  private:
    Room m_room;
};

} // namespace nexo::server
