#pragma once
// Counters of one server, rendered as Prometheus text for /metrics.
//
// Thread safety: every member may be used from any thread (relaxed atomics; a scrape may see a
// histogram a few samples apart from its sum, as Prometheus allows).

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace nexo::server {

class Metrics {
  public:
    std::atomic<std::int64_t> connections{0}; // gauge: open WebSocket sessions
    std::atomic<std::uint64_t> connectionsTotal{0};
    std::atomic<std::int64_t> rooms{0}; // gauge
    std::atomic<std::uint64_t> messagesIn{0};
    std::atomic<std::uint64_t> messagesOut{0};
    std::atomic<std::uint64_t> framesOut{0};      // socket writes; messagesOut / framesOut = coalescing
    std::atomic<std::uint64_t> errors{0};         // error answers sent
    std::atomic<std::uint64_t> protocolErrors{0}; // connections closed for a bad frame, flood or size
    std::atomic<std::uint64_t> acceptFailures{0}; // accepts that failed (out of descriptors and the like)
    std::atomic<std::uint64_t> redirects{0};      // joins sent to the node that holds the room
    // Connections and creates refused for a user id's or an address's limits or the memory budget.
    std::atomic<std::uint64_t> limitRefusals{0};
    std::atomic<std::int64_t> directoryUp{
        -1}; // several nodes: 1 while the shared directory answers, 0 not; -1 alone
    std::atomic<std::int64_t> draining{0}; // gauge: 1 once the node takes no new rooms

    // Time from reading a property write to having written its notification to a member's socket.
    void observeLatency(std::chrono::nanoseconds latency);
    std::string renderPrometheus() const;

    static constexpr std::array<double, 12> bucketsSeconds{0.00005, 0.0001, 0.0002, 0.0005, 0.001, 0.002,
                                                           0.005,   0.01,   0.05,   0.1,    0.5,   1.0};

  private:
    std::array<std::atomic<std::uint64_t>, bucketsSeconds.size() + 1> m_buckets{};
    std::atomic<std::uint64_t> m_latencyCount{0};
    std::atomic<std::uint64_t> m_latencySumNs{0};
};

} // namespace nexo::server
