#pragma once
// A circuit breaker in front of a remote service that may stop answering (the shared directory's
// Redis). Closed, every call goes through. A call past its deadline, or one that fails, opens it:
// from then on callers are answered at once without a call, and only a probe every
// `probeInterval` tries the service; the first probe it answers closes the breaker again.
//
// Thread safety: isOpen() may be called from any thread; the rest from the one thread that talks
// to the service.

#include <atomic>
#include <chrono>

namespace nexo::server {

class Breaker {
  public:
    using Clock = std::chrono::steady_clock;

    explicit Breaker(Clock::duration probeInterval) : m_probeInterval(probeInterval) {}

    bool isOpen() const { return m_open.load(std::memory_order_acquire); }

    // A call failed or ran past its deadline. True when this opened the breaker.
    bool failed(Clock::time_point now) {
        m_nextProbe = now + m_probeInterval;
        return !m_open.exchange(true, std::memory_order_acq_rel);
    }
    // The service answered. True when this closed the breaker.
    bool succeeded() { return m_open.exchange(false, std::memory_order_acq_rel); }

    // While open: whether a probe is due now. A due probe is taken: the next one comes an
    // interval later, whatever its outcome.
    bool takeProbe(Clock::time_point now) {
        if (!isOpen() || now < m_nextProbe)
            return false;
        m_nextProbe = now + m_probeInterval;
        return true;
    }
    // When the next probe is due (meaningful while open).
    Clock::time_point nextProbe() const { return m_nextProbe; }

  private:
    Clock::duration m_probeInterval;
    std::atomic<bool> m_open{false};
    Clock::time_point m_nextProbe{};
};

} // namespace nexo::server
