/*
 * Chooses between pinging, dropping and waiting from the last receive, the unanswered ping and the
 * close deadline.
 */
#include "nexo/server/Keepalive.h"

#include <algorithm>

namespace nexo::server {

void Keepalive::received(Clock::time_point now) {
    m_lastReceive = std::max(m_lastReceive, now);
    if (m_pingSentAt && now >= *m_pingSentAt)
        m_pingSentAt.reset();
}

void Keepalive::closeBegun(Clock::time_point now) {
    const auto deadline = now + m_closeWait;
    m_closeDeadline = m_closeDeadline ? std::min(*m_closeDeadline, deadline) : deadline;
}

Keepalive::Action Keepalive::onTimer(Clock::time_point now) {
    if (m_closeDeadline && now >= *m_closeDeadline)
        return Action::Drop;
    if (m_pingSentAt) {
        // With 6 s idle and a timer firing only at 10 s, the ping goes out at 10 s and a drop
        // waits until 13 s.
        const bool quietTooLong = now - m_lastReceive >= m_idle;
        const bool pingHadItsTime = now - *m_pingSentAt >= m_idle / 2;
        return quietTooLong && pingHadItsTime ? Action::Drop : Action::None;
    }
    if (now - m_lastReceive >= m_idle / 2) {
        m_pingSentAt = now;
        return Action::Ping;
    }
    return Action::None;
}

Clock::time_point Keepalive::nextDeadline() const {
    // Mirrors the conditions in onTimer(): waking earlier would decide nothing.
    auto at = m_pingSentAt ? std::max(m_lastReceive + m_idle, *m_pingSentAt + m_idle / 2)
                           : m_lastReceive + m_idle / 2;
    if (m_closeDeadline)
        at = std::min(at, *m_closeDeadline);
    return at;
}

} // namespace nexo::server
