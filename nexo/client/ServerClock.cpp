/*
 * Turns local monotonic seconds into the service's time by adding one offset. Events come in
 * through observe(): a time answer may refine the offset, while a change of clock replaces it.
 * Readings and updates share one mutex.
 */
#include "nexo/client/ServerClock.h"

#include <chrono>
#include <variant>

namespace nexo {

double ServerClock::localSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool ServerClock::observe(const Event& event, double arrived) {
    if (const auto* t = std::get_if<TimeEvent>(&event)) {
        sample(t->clientTime, t->serverTime, arrived);
        return false;
    }
    if (const auto* c = std::get_if<ConnectedEvent>(&event)) {
        restart(c->serverTime, arrived);
        return true;
    }
    if (const auto* j = std::get_if<JoinedEvent>(&event)) {
        restart(j->serverTime, arrived);
        return true;
    }
    if (std::holds_alternative<LeftRoomEvent>(event)) {
        // The event carries no time: the reading stays continuous until answers on the session's
        // clock come.
        restart(now(arrived), arrived);
        return true;
    }
    return false;
}

void ServerClock::restart(double serverTime, double localNow) {
    std::lock_guard lock(m_mutex);
    m_offset = serverTime - localNow;
    // Without this reset, a first answer on the new clock slower than the old best would be
    // refused.
    m_bestRtt = noRoundTrip;
    m_epochStart = localNow;
}

void ServerClock::sample(double clientSent, double serverTime, double localNow) {
    std::lock_guard lock(m_mutex);
    if (clientSent < m_epochStart)
        return; // asked before the clock changed
    const double rtt = localNow - clientSent;
    // An equal round trip is accepted, so the newer of two equal samples wins.
    if (rtt < 0 || rtt > m_bestRtt)
        return;
    m_bestRtt = rtt;
    // Sent at 10.00, answered 3.00, back at 10.08: rtt is 0.08 and the offset 3.00 + 0.04 − 10.08
    // = −7.04, so now(10.08) gives 3.04.
    m_offset = serverTime + rtt / 2 - localNow;
}

double ServerClock::now(double localNow) const {
    std::lock_guard lock(m_mutex);
    return localNow + m_offset;
}

double ServerClock::bestRoundTrip() const {
    std::lock_guard lock(m_mutex);
    return m_bestRtt == noRoundTrip ? -1 : m_bestRtt;
}

} // namespace nexo
