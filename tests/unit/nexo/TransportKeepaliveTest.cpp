// The client transport's keepalive with a phase of its own (TransportOptions::firstPingAfterMs),
// against a bare WebSocket peer on loopback that records the frames it reads and answers only
// what a case asks for. Deadlines are generous and polled: the checks are about which frames come
// and whether the connection stays, never about how soon.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "nexo/client/Transport.h"
#include "tests/support/Loopback.h"

using namespace std::chrono_literals;

namespace {

bool waitUntil(const std::function<bool()>& done, std::chrono::seconds timeout = 30s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The Sec-WebSocket-Accept answer to a client's key (RFC 6455, 4.2.2).
std::string acceptFor(const std::string& key) {
    const std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha1(), nullptr);
    unsigned char out[64];
    const int n = EVP_EncodeBlock(out, digest, static_cast<int>(size));
    return std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
}

// One connection's server side: the handshake, then (if asked) one binary message, then it reads
// the client's frames, counting pings and answering them with pongs only when told to.
class BarePeer {
  public:
    BarePeer(bool sendMessageFirst, bool answerPings)
        : m_sendMessageFirst(sendMessageFirst), m_answerPings(answerPings) {
        m_listener = zvtest::loopback::bindTo(0, {.backlog = 1});
        m_port = zvtest::loopback::portOf(m_listener);
        m_thread = std::thread([this] { serve(); });
    }
    ~BarePeer() {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(m_port) + "/"; }
    int pings() const { return m_pings; }
    bool clientGone() const { return m_clientGone; }

  private:
    bool readExactly(char* into, std::size_t n) {
        std::size_t done = 0;
        while (done < n) {
            const ssize_t got = ::recv(m_fd, into + done, n - done, 0);
            if (got <= 0)
                return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    }
    bool sendAll(const std::string& bytes) {
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    void serve() {
        m_fd = ::accept(m_listener, nullptr, nullptr);
        if (m_fd < 0 || m_stop)
            return;
        std::string head;
        char c;
        while (head.find("\r\n\r\n") == std::string::npos && ::recv(m_fd, &c, 1, 0) == 1)
            head.push_back(c);
        const std::string field = "Sec-WebSocket-Key: ";
        const auto at = head.find(field);
        if (at == std::string::npos)
            return;
        const auto end = head.find("\r\n", at);
        const std::string key = head.substr(at + field.size(), end - at - field.size());
        if (!sendAll("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Accept: " +
                     acceptFor(key) + "\r\n\r\n"))
            return;
        if (m_sendMessageFirst && !sendAll(std::string("\x82\x03hey", 5)))
            return;
        for (;;) {
            unsigned char h[2];
            if (!readExactly(reinterpret_cast<char*>(h), 2))
                break;
            std::uint64_t size = h[1] & 0x7f;
            if (size >= 126) {
                unsigned char ext[8];
                const std::size_t n = size == 126 ? 2 : 8;
                if (!readExactly(reinterpret_cast<char*>(ext), n))
                    break;
                size = 0;
                for (std::size_t i = 0; i < n; ++i)
                    size = size << 8 | ext[i];
            }
            std::string mask(4, '\0'), payload(size, '\0');
            if (!readExactly(mask.data(), 4) || !readExactly(payload.data(), payload.size()))
                break;
            for (std::size_t i = 0; i < payload.size(); ++i)
                payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
            const int opcode = h[0] & 0x0f;
            if (opcode == 0x9) {
                ++m_pings;
                if (m_answerPings &&
                    !sendAll(std::string("\x8a", 1) + static_cast<char>(payload.size()) + payload))
                    break;
            }
        }
        m_clientGone = true;
    }

    bool m_sendMessageFirst, m_answerPings;
    int m_listener = -1;
    std::atomic<int> m_fd{-1};
    std::uint16_t m_port = 0;
    std::atomic<int> m_pings{0};
    std::atomic<bool> m_clientGone{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct Opened {
    std::unique_ptr<nexo::Transport> transport;
    std::atomic<bool> open{false};
    std::atomic<bool> closed{false};
    std::mutex mutex;
    std::string reason;
};

void openTo(Opened& o, const std::string& url, int idleTimeoutMs, int firstPingAfterMs) {
    nexo::TransportCallbacks cb;
    cb.onOpen = [&o] { o.open = true; };
    cb.onClosed = [&o](const std::string& reason) {
        std::lock_guard lock(o.mutex);
        o.reason = reason;
        o.closed = true;
    };
    nexo::TransportOptions options;
    options.idleTimeoutMs = idleTimeoutMs;
    options.firstPingAfterMs = firstPingAfterMs;
    o.transport = nexo::makeTransport(std::move(cb), options);
    o.transport->open(url, {});
}

} // namespace

// With an idle time of ten minutes the first ping would otherwise come five minutes after the
// last message read; with a phase of 50 ms it comes then, although a message arrived meanwhile.
TEST(TransportKeepalive, TheFirstPingKeepsItsPhaseWhateverIsRead) {
    BarePeer peer(/*sendMessageFirst=*/true, /*answerPings=*/true);
    Opened client;
    openTo(client, peer.url(), 600000, 50);
    ASSERT_TRUE(waitUntil([&] { return client.open.load(); }));
    EXPECT_TRUE(waitUntil([&] { return peer.pings() >= 1; })) << "no keepalive ping at the phase given";
    std::lock_guard lock(client.mutex);
    EXPECT_FALSE(client.closed) << client.reason;
}

// The phased pings keep Beast's rule: a peer that answers is kept across several periods, one
// that never answers is given up as lost after the half period that follows a ping.
TEST(TransportKeepalive, APeerThatAnswersIsKeptOneThatNeverDoesIsLost) {
    {
        BarePeer peer(false, /*answerPings=*/true);
        Opened client;
        openTo(client, peer.url(), 4000, 0);
        EXPECT_TRUE(waitUntil([&] { return peer.pings() >= 3; }));
        EXPECT_FALSE(client.closed) << client.reason;
    }
    {
        BarePeer peer(false, /*answerPings=*/false);
        Opened client;
        openTo(client, peer.url(), 1000, 0);
        ASSERT_TRUE(waitUntil([&] { return client.closed.load(); })) << "a silent peer was kept";
        std::lock_guard lock(client.mutex);
        EXPECT_NE(client.reason.find("connection lost"), std::string::npos) << client.reason;
        EXPECT_GE(peer.pings(), 1);
        EXPECT_TRUE(waitUntil([&] { return peer.clientGone(); }));
    }
}
