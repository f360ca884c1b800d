#pragma once
// What one user id and one source address may hold of a node, whatever number of connections they
// spread it over: connections, a rate of new connections per address (a refused connection costs
// the node its handshake, so churning connections is limited as holding them is), and a rate of
// room creates (the rooms they hold are counted by the
// Directory, which knows when a room ends). And the node's memory budget: past it, new rooms and
// connections are refused while the running rooms go on.
//
// A source address is the client's IPv4 address, or the /64 prefix of an IPv6 one (a single host
// is commonly given a whole /64).
//
// Thread safety: every member function may be called from any thread.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace nexo::server {

struct QuotaSettings {
    std::size_t maxConnectionsPerUser = 8;
    std::size_t maxConnectionsPerAddress = 256; // many players may share one address behind a NAT
    double createsPerSecondPerUser = 2;
    double createBurstPerUser = 10;
    double createsPerSecondPerAddress = 10;
    double createBurstPerAddress = 40;
    double connectsPerSecondPerAddress = 32;
    double connectBurstPerAddress = 256;
};

class Quotas {
  public:
    using Clock = std::chrono::steady_clock;

    explicit Quotas(QuotaSettings settings) : m_settings(settings) {}
    Quotas(const Quotas&) = delete; // the idle list points into it
    Quotas& operator=(const Quotas&) = delete;

    // A connection from `address`; false when the address holds as many as it may, or opens them
    // faster than its rate (not counted).
    bool openFromAddress(const std::string& address, Clock::time_point now = Clock::now());
    void closeFromAddress(const std::string& address, Clock::time_point now = Clock::now());
    // A connection that said it is `user`; false when the user id holds as many as it may.
    bool openAsUser(const std::string& user, Clock::time_point now = Clock::now());
    void closeAsUser(const std::string& user, Clock::time_point now = Clock::now());
    // A create request: takes one token of the user's and of the address's bucket. The reason when
    // either is empty (then neither is taken).
    std::optional<std::string> takeCreate(const std::string& user, const std::string& address,
                                          Clock::time_point now = Clock::now());

    // Records kept (users and addresses with a connection, or with a bucket not yet full again).
    std::size_t heldRecords() const;

  private:
    struct Bucket {
        double rate = 0; // 0: no limit
        double burst = 0;
    };
    struct Holder {
        std::size_t connections = 0;
        double tokens = 0; // creates
        double connectTokens = 0;
        Clock::time_point refilled{};
    };
    struct Kind {
        std::unordered_map<std::string, Holder> holders;
        std::size_t maxConnections;
        Bucket creates;
        Bucket connects;
    };
    struct Idle {
        Kind* kind;
        std::string key;
        Clock::time_point fullAt;
    };
    bool openLocked(Kind& kind, const std::string& key, Clock::time_point now);
    void closeLocked(Kind& kind, const std::string& key, Clock::time_point now);
    static void refill(const Kind& kind, Holder& h, Clock::time_point now);
    // How long until both of its buckets are full again (zero: they are).
    static Clock::duration untilFull(const Kind& kind, const Holder& h);
    // Forgets records without connections whose bucket is full again: they tell nothing.
    void sweepLocked(Clock::time_point now);

    QuotaSettings m_settings;
    mutable std::mutex m_mutex;
    Kind m_users{{},
                 m_settings.maxConnectionsPerUser,
                 Bucket{m_settings.createsPerSecondPerUser, m_settings.createBurstPerUser},
                 Bucket{}};
    Kind m_addresses{{},
                     m_settings.maxConnectionsPerAddress,
                     Bucket{m_settings.createsPerSecondPerAddress, m_settings.createBurstPerAddress},
                     Bucket{m_settings.connectsPerSecondPerAddress, m_settings.connectBurstPerAddress}};
    std::deque<Idle> m_idle; // records left without a connection, oldest first
};

// The node's memory budget, against its resident size (read from /proc/self/statm at most every
// 50 ms while it is well below the budget; within `nearBudget()` of it, at every question, as the
// rooms created within 50 ms could take it far past). New rooms and connections are refused
// `reserve()` below it. A budget of 0 is off.
class MemoryBudget {
  public:
    explicit MemoryBudget(std::size_t bytes) : m_budget(bytes) {}
    std::size_t budget() const { return m_budget; }
    // A sixteenth of the budget, and 8 MiB at least.
    std::size_t nearBudget() const { return std::max<std::size_t>(m_budget / 16, 8u << 20); }
    // What new rooms and connections are refused below the budget by, so that what was admitted
    // last (a room costs up to about 2 MiB with the largest listing settings) stays within it: a
    // 64th of the budget, and 2 MiB at least.
    std::size_t reserve() const { return std::max<std::size_t>(m_budget / 64, 2u << 20); }
    // Whether the resident size and `reserve` reach the budget.
    bool exceeded(std::size_t reserve = 0);
    std::size_t residentBytes();

  private:
    std::size_t readResident();
    std::size_t m_budget;
    std::atomic<std::size_t> m_resident{0};
    std::atomic<std::int64_t> m_sampledAtNs{0};
};

// The budget a node takes when none is set: three quarters of the machine's memory.
std::size_t defaultMemoryBudget();

} // namespace nexo::server
