/*
 * Sorts write latencies into histogram buckets and renders the counters, gauges and that histogram
 * in the Prometheus text format. Recording and rendering meet only in relaxed atomics, so a scrape
 * never blocks a session, but it is no snapshot: values loaded one after another may belong to
 * slightly different moments.
 */
#include "nexo/server/Metrics.h"

#include <cstdio>

namespace nexo::server {

void Metrics::observeLatency(std::chrono::nanoseconds latency) {
    const double seconds = std::chrono::duration<double>(latency).count();
    std::size_t i = 0;
    // A latency equal to a bound stays in that bucket, as "le" (less or equal) demands. One above
    // every bound leaves i at bucketsSeconds.size(), so m_buckets needs one slot more than there
    // are bounds.
    while (i < bucketsSeconds.size() && seconds > bucketsSeconds[i])
        ++i;
    m_buckets[i].fetch_add(1, std::memory_order_relaxed);
    m_latencyCount.fetch_add(1, std::memory_order_relaxed);
    m_latencySumNs.fetch_add(static_cast<std::uint64_t>(latency.count()), std::memory_order_relaxed);
}

namespace {

void line(std::string& out, const char* name, const char* type, const char* help, double value) {
    char buf[256];
    // snprintf cuts off what does not fit, and the closing newline would go first, so a longer
    // help text may need a larger buf. With %.17g a count such as 1234567 is written in full,
    // where plain %g would give 1.23457e+06.
    std::snprintf(buf, sizeof buf, "# HELP %s %s\n# TYPE %s %s\n%s %.17g\n", name, help, name, type, name,
                  value);
    out += buf;
}

} // namespace

std::string Metrics::renderPrometheus() const {
    std::string out;
    auto v = [](const auto& a) { return static_cast<double>(a.load(std::memory_order_relaxed)); };
    line(out, "nexo_connections", "gauge", "Open WebSocket sessions.", v(connections));
    line(out, "nexo_connections_total", "counter", "Sessions accepted since start.", v(connectionsTotal));
    line(out, "nexo_rooms", "gauge", "Rooms alive.", v(rooms));
    line(out, "nexo_messages_in_total", "counter", "Messages received.", v(messagesIn));
    line(out, "nexo_messages_out_total", "counter", "Messages sent.", v(messagesOut));
    line(out, "nexo_frames_out_total", "counter", "WebSocket frames written (messages are coalesced).",
         v(framesOut));
    line(out, "nexo_errors_total", "counter", "Error answers sent.", v(errors));
    line(out, "nexo_protocol_errors_total", "counter", "Connections closed for a protocol violation.",
         v(protocolErrors));
    line(out, "nexo_accept_failures_total", "counter",
         "Connections that could not be accepted (out of descriptors and the like).", v(acceptFailures));
    line(out, "nexo_redirects_total", "counter", "Joins sent to the node that holds the room.", v(redirects));
    line(out, "nexo_limit_refusals_total", "counter",
         "Connections and creates refused for the limits of a user id or an address, or the memory budget.",
         v(limitRefusals));
    line(out, "nexo_directory_up", "gauge",
         "1 while the shared directory answers, 0 while it does not, -1 without one.", v(directoryUp));
    line(out, "nexo_draining", "gauge", "1 once the node takes no new rooms.", v(draining));
    const char* name = "nexo_write_notification_seconds";
    out +=
        "# HELP nexo_write_notification_seconds From reading a property write to writing its notification.\n";
    out += "# TYPE nexo_write_notification_seconds histogram\n";
    std::uint64_t cumulative = 0;
    char buf[160];
    for (std::size_t i = 0; i < bucketsSeconds.size(); ++i) {
        // The slots hold separate counts, but the format wants running totals: slots of 3, 2 and 0
        // with 1 in the overflow slot come out as 3, 5, 5 and, for +Inf, 6.
        cumulative += m_buckets[i].load(std::memory_order_relaxed);
        std::snprintf(buf, sizeof buf, "%s_bucket{le=\"%g\"} %llu\n", name, bucketsSeconds[i],
                      static_cast<unsigned long long>(cumulative));
        out += buf;
    }
    cumulative += m_buckets.back().load(std::memory_order_relaxed);
    // The sum is kept in whole nanoseconds and becomes seconds only here: 2500000 is written as
    // 0.002500000.
    std::snprintf(buf, sizeof buf, "%s_bucket{le=\"+Inf\"} %llu\n%s_sum %.9f\n%s_count %llu\n", name,
                  static_cast<unsigned long long>(cumulative), name, v(m_latencySumNs) * 1e-9, name,
                  static_cast<unsigned long long>(m_latencyCount.load(std::memory_order_relaxed)));
    out += buf;
    return out;
}

} // namespace nexo::server
