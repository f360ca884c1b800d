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
    if (!sanitizedBuild) {
        EXPECT_LT(peak - before, ceilingKiB) << "sent " << sent << " bytes of pings";
    }
    EXPECT_NE(httpGet(server.httpPort(), "/metrics").find("nexo_connections"), std::string::npos);
    EXPECT_GE(metric(server.httpPort(), "nexo_protocol_errors_total"), 1);
}

// More connections than the server has descriptors for: the accept loop pauses instead of
// spinning, logs the failure once per interval, counts it, and /metrics still answers (the HTTP
// port keeps a spare descriptor for that).
TEST(TransportLimits, OutOfDescriptorsTheServerBacksOffAndMetricsStillAnswer) {
    if (sanitizedBuild)
        GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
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

// Every descriptor the WebSocket sessions may have is held by an open session, and more clients
// keep knocking: /metrics and /healthz still answer every request, because the sessions leave the
// last descriptors of the process to the rest of the server.
TEST(TransportLimits, WithEveryDescriptorTakenMetricsAndHealthzAnswerEveryRequest) {
    if (sanitizedBuild)
        GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
    constexpr int limit = 128;
    ServerProcess server("[limits]\nidle_timeout_ms = 60000\n", limit);
    ASSERT_TRUE(server.ok()) << server.log();
    std::vector<int> held;
    int sessions = 0;
    for (int i = 0; i < 2 * limit; ++i)
        if (const int fd = connectLoopback(server.port()); fd >= 0) {
            held.push_back(fd);
            sessions += upgradeRaw(fd);
        }
    EXPECT_GT(sessions, limit / 2);
    EXPECT_LT(sessions, limit);
    // More knock while the monitoring asks: they wait in the backlog, or are let go at once.
    for (int i = 0; i < 32; ++i)
        if (const int fd = connectLoopback(server.port()); fd >= 0)
            held.push_back(fd);
    int metricsAnswered = 0, healthAnswered = 0;
    for (int i = 0; i < 100; ++i) {
        const std::string m = httpExchange(server.httpPort(), "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
        metricsAnswered +=
            m.rfind("HTTP/1.1 200", 0) == 0 && m.find("nexo_connections ") != std::string::npos;
        if (i % 5 == 0)
            healthAnswered += httpExchange(server.httpPort(), "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n")
                                  .rfind("HTTP/1.1 200", 0) == 0;
    }
    EXPECT_EQ(metricsAnswered, 100);
    EXPECT_EQ(healthAnswered, 20);
    EXPECT_GE(metric(server.httpPort(), "nexo_accept_failures_total"), 1);
    for (int fd : held)
        ::close(fd);
}

// Plain HTTP on both ports: what each request is answered with, from the status line to the end.
TEST(TransportLimits, HttpAnswersOnBothPorts) {
    ServerProcess server;
    ASSERT_TRUE(server.ok()) << server.log();
    const std::string bigHeader = "X-Filler: " + std::string(9000, 'f') + "\r\n";
    // A request whose head (request line, fields and the empty line) is exactly `bytes` long.
    auto headOf = [](const std::string& start, std::size_t bytes) {
        const std::string field = "X-Filler: ";
        return start + field + std::string(bytes - start.size() - field.size() - 4, 'f') + "\r\n\r\n";
    };
    const std::string metricsStart = "GET /metrics HTTP/1.1\r\nHost: x\r\n";
    const std::string healthStart = "GET /healthz HTTP/1.1\r\nHost: x\r\n";
    auto withLength = [](const std::string& length) {
        return "POST /healthz HTTP/1.1\r\nHost: x\r\nContent-Length: " + length + "\r\n\r\n";
    };
    struct Case {
        const char* name;
        bool httpPort;
        std::string request;
        const char* status;
        const char* bodyHas; // nullptr: the answer ends with its head
    };
    const std::vector<Case> cases = {
        {"GET /metrics", true, "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200",
         "nexo_connections"},
        {"a query does not change the path", true, "GET /metrics?x=1 HTTP/1.1\r\nHost: x\r\n\r\n",
         "HTTP/1.1 200", "nexo_connections"},
        {"HEAD /metrics has no body", true, "HEAD /metrics HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200",
         nullptr},
        {"HEAD /healthz has no body", true, "HEAD /healthz HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200",
         nullptr},
        {"headers past 8 KiB", true, "GET /metrics HTTP/1.1\r\nHost: x\r\n" + bigHeader + "\r\n",
         "HTTP/1.1 431", "too large"},
        {"a head of 8 KiB", true, headOf(metricsStart, 8192), "HTTP/1.1 200", "nexo_connections"},
        {"a head a byte past 8 KiB", true, headOf(metricsStart, 8193), "HTTP/1.1 431", "too large"},
        {"WebSocket port: a head of 8 KiB", false, headOf(healthStart, 8192), "HTTP/1.1 200", "ok"},
        {"WebSocket port: a head a byte past 8 KiB", false, headOf(healthStart, 8193), "HTTP/1.1 431",
         "too large"},
        // A length that is not a number of bytes is a bad request (RFC 9112 6.3), not a reason to
        // hang up without a word.
        {"a negative length", true, withLength("-1"), "HTTP/1.1 400", "bad request"},
        {"a length past 2^64 - 1", true, withLength("18446744073709551616"), "HTTP/1.1 400", "bad request"},
        {"WebSocket port: a negative length", false, withLength("-1"), "HTTP/1.1 400", "bad request"},
        {"WebSocket port: a length past 2^64 - 1", false, withLength("18446744073709551616"), "HTTP/1.1 400",
         "bad request"},
        {"a body past the cap", true, "POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 1048576\r\n\r\n",
         "HTTP/1.1 413", "too large"},
        {"a small body is read and the request answered", true,
         "POST /healthz HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", "HTTP/1.1 200", "ok"},
        {"WebSocket port: /healthz with a query", false, "GET /healthz?probe=1 HTTP/1.1\r\nHost: x\r\n\r\n",
         "HTTP/1.1 200", "ok"},
        {"WebSocket port: headers past 8 KiB", false, "GET / HTTP/1.1\r\nHost: x\r\n" + bigHeader + "\r\n",
         "HTTP/1.1 431", "too large"},
        {"WebSocket port: an upgrade with a body", false,
         "GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
         "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nContent-Length: 1048576\r\n\r\n",
         "HTTP/1.1 400", "no body"},
        {"WebSocket port: a POST with a body", false,
         "POST /healthz HTTP/1.1\r\nHost: x\r\nContent-Length: 1048576\r\n\r\n", "HTTP/1.1 413", "too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = httpExchange(c.httpPort ? server.httpPort() : server.port(), c.request);
        EXPECT_EQ(answer.rfind(c.status, 0), 0u) << answer.substr(0, 200);
        const auto headEnd = answer.find("\r\n\r\n");
        ASSERT_NE(headEnd, std::string::npos) << answer.substr(0, 200);
        const auto body = answer.substr(headEnd + 4);
        if (c.bodyHas)
            EXPECT_NE(body.find(c.bodyHas), std::string::npos) << body.substr(0, 200);
        else
            EXPECT_EQ(body, "");
    }
}

// Many requests announcing 1 MiB bodies, held open at once on both ports: none of the bodies is
// buffered, so the server's memory stays under the ceiling.
TEST(TransportLimits, LargeRequestBodiesAreNotBuffered) {
    ServerProcess server;
    ASSERT_TRUE(server.ok()) << server.log();
    const long before = residentKiB(server.pid());
    const std::string body(1024 * 1024 - 1, 'b'); // one byte short: a server that buffers keeps waiting
    std::vector<int> held;
    for (int i = 0; i < 400; ++i) {
        const bool httpPort = i % 2 == 0;
        const int fd = connectLoopback(httpPort ? server.httpPort() : server.port());
        ASSERT_GE(fd, 0);
        const std::string head = std::string(httpPort ? "POST /metrics" : "POST /healthz") +
                                 " HTTP/1.1\r\nHost: x\r\nContent-Length: 1048576\r\n\r\n";
        // A server that refuses the body closes the connection: the rest of the send then fails.
        if (sendAll(fd, head))
            sendAll(fd, body);
        held.push_back(fd);
    }
    // The server reads what the kernel holds for it at its own pace: sample for a while.
    long peak = before;
    for (int i = 0; i < 10; ++i) {
        peak = std::max(peak, residentKiB(server.pid()));
        std::this_thread::sleep_for(100ms);
    }
    for (int fd : held)
        ::close(fd);
    if (!sanitizedBuild) {
        EXPECT_LT(peak - before, ceilingKiB) << "grew by " << peak - before << " KiB";
    }
    EXPECT_NE(httpGet(server.httpPort(), "/healthz").find("ok"), std::string::npos);
}
