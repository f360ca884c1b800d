// What a misbehaving client can make the server hold: a ping flood from a client that never reads,
// large request bodies, more connections than descriptors. Each is measured on a real nexo-server
// process (its resident memory, /metrics answering), with generous ceilings: these tests catch
// growth without bound, not small differences.
#include <sys/resource.h>

#include "NexoTestSupport.h"

using namespace nexotest;

namespace {

constexpr long ceilingKiB = 96 * 1024; // growth allowed over the idle server's resident memory

} // namespace

// A client that completed the handshake, shrank its receive buffer and never reads, sending
// 125-byte pings without pause: pongs count against the request rate and the outgoing limit, so
// the server closes it instead of queueing pongs without end.
TEST(TransportLimits, APingFloodFromAClientThatNeverReadsStaysUnderACeiling) {
    ServerProcess server;
    ASSERT_TRUE(server.ok()) << server.log();
    const long before = residentKiB(server.pid());
    const int fd = connectLoopback(server.port(), 4096);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(upgradeRaw(fd));
    std::string burst;
    for (int i = 0; i < 256; ++i)
        burst += maskedFrame(0x9, std::string(125, 'p'));
    long peak = before;
    std::size_t sent = 0;
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (sent < 400u * 1024 * 1024 && std::chrono::steady_clock::now() < end) {
        if (!sendAll(fd, burst))
            break; // the server let the connection go
        sent += burst.size();
        if (sent % (4u * 1024 * 1024) < burst.size())
            peak = std::max(peak, residentKiB(server.pid()));
    }
    peak = std::max(peak, residentKiB(server.pid()));
    ::close(fd);
    EXPECT_LT(peak - before, ceilingKiB) << "sent " << sent << " bytes of pings";
    EXPECT_NE(httpGet(server.httpPort(), "/metrics").find("nexo_connections"), std::string::npos);
    EXPECT_GE(metric(server.httpPort(), "nexo_protocol_errors_total"), 1);
}

// More connections than the server has descriptors for: the accept loop pauses instead of
// spinning, logs the failure once per interval, counts it, and /metrics still answers (the HTTP
// port keeps a spare descriptor for that).
TEST(TransportLimits, OutOfDescriptorsTheServerBacksOffAndMetricsStillAnswer) {
    ServerProcess server("", 64);
    ASSERT_TRUE(server.ok()) << server.log();
    std::vector<int> held;
    for (int i = 0; i < 100; ++i)
        if (const int fd = connectLoopback(server.port()); fd >= 0)
            held.push_back(fd);
    // Long enough for several report intervals of a spinning loop; the held connections wait for
    // their upgrade (10 s) meanwhile.
    std::this_thread::sleep_for(1500ms);
    const std::string metrics = httpExchange(server.httpPort(), "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    for (int fd : held)
        ::close(fd);
    ASSERT_GT(held.size(), 64u);
    EXPECT_NE(metrics.find("HTTP/1.1 200"), std::string::npos) << metrics;
    const auto at = metrics.find("\nnexo_accept_failures_total ");
    ASSERT_NE(at, std::string::npos) << metrics;
    EXPECT_GE(std::stod(metrics.substr(at + 28)), 1);
    const std::string log = server.log();
    std::size_t lines = 0;
    for (auto p = log.find("accept failed"); p != std::string::npos; p = log.find("accept failed", p + 1))
        ++lines;
    EXPECT_GE(lines, 1u);
    EXPECT_LE(lines, 3u) << "logged " << lines << " accept failures";
}
