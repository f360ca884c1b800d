#pragma once
// When a plain session pings and when it gives a connection up, decided from what was received
// and when, never from the timer having fired on time: timers fire late on a loaded machine, and
// many of them fire together. The session calls received() for every read, closeBegun() when a
// closing handshake starts, and onTimer() whenever its timer fires, then re-arms it for
// nextDeadline().
//
// The rules: after half the idle time without receiving anything, a ping. A connection is given up
// only when it has been quiet for the whole idle time *and* a ping has had half the idle time to be
// answered, so a peer that answers (with a pong or anything else) is kept however late the timer
// is. A closing handshake left unanswered ends the connection after closeWait.
//
// Thread safety: none; one per session, used on its loop.

#include <chrono>
#include <optional>

#include "nexo/server/Peer.h"

namespace nexo::server {

class Keepalive {
  public:
    enum class Action { None, Ping, Drop };

    explicit Keepalive(std::chrono::milliseconds idle,
                       std::chrono::milliseconds closeWait = std::chrono::seconds(2))
        : m_idle(idle), m_closeWait(closeWait) {}

    void start(Clock::time_point now) { m_lastReceive = now; }
    // Anything read from the peer: a pong, data, a ping of its own.
    void received(Clock::time_point now);
    // A close was sent or answered: the connection ends by closeWait from now (the earliest such
    // deadline holds).
    void closeBegun(Clock::time_point now);
    // What to do at `now`; a Ping returned is taken as sent.
    Action onTimer(Clock::time_point now);
    // When onTimer() next has something to decide.
    Clock::time_point nextDeadline() const;

  private:
    std::chrono::milliseconds m_idle;
    std::chrono::milliseconds m_closeWait;
    Clock::time_point m_lastReceive{};
    std::optional<Clock::time_point> m_pingSentAt; // a ping not answered yet
    std::optional<Clock::time_point> m_closeDeadline;
};

} // namespace nexo::server
