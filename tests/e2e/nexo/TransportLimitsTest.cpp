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
