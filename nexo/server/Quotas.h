#pragma once
// What one user id and one source address may hold of a node, whatever number of connections they
// spread it over: connections, and a rate of room creates (the rooms they hold are counted by the
// Directory, which knows when a room ends). And the node's memory budget: past it, new rooms and
// connections are refused while the running rooms go on.
//
// A source address is the client's IPv4 address, or the /64 prefix of an IPv6 one (a single host
// is commonly given a whole /64).
//
// Thread safety: every member function may be called from any thread.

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
};

class Quotas {
  public:
    using Clock = std::chrono::steady_clock;

    explicit Quotas(QuotaSettings settings) : m_settings(settings) {}
    Quotas(const Quotas&) = delete; // the idle list points into it
    Quotas& operator=(const Quotas&) = delete;

    // A connection from `address`; false when the address holds as many as it may (not counted).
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
    struct Holder {
        std::size_t connections = 0;
        double tokens = 0;
        Clock::time_point refilled{};
    };
    struct Kind {
        std::unordered_map<std::string, Holder> holders;
        std::size_t maxConnections;
        double rate;
        double burst;
    };
    struct Idle {
        Kind* kind;
        std::string key;
        Clock::time_point fullAt;
    };
    bool openLocked(Kind& kind, const std::string& key, Clock::time_point now);
    void closeLocked(Kind& kind, const std::string& key, Clock::time_point now);
    static void refill(const Kind& kind, Holder& h, Clock::time_point now);
    // Forgets records without connections whose bucket is full again: they tell nothing.
    void sweepLocked(Clock::time_point now);

    QuotaSettings m_settings;
    mutable std::mutex m_mutex;
    Kind m_users{{},
                 m_settings.maxConnectionsPerUser,
                 m_settings.createsPerSecondPerUser,
                 m_settings.createBurstPerUser};
    Kind m_addresses{{},
                     m_settings.maxConnectionsPerAddress,
                     m_settings.createsPerSecondPerAddress,
                     m_settings.createBurstPerAddress};
    std::deque<Idle> m_idle; // records left without a connection, oldest first
};

// The node's memory budget, against its resident size (read from /proc/self/statm at most every
// 50 ms). A budget of 0 is off.
class MemoryBudget {
  public:
    explicit MemoryBudget(std::size_t bytes) : m_budget(bytes) {}
    std::size_t budget() const { return m_budget; }
    bool exceeded();
    std::size_t residentBytes();

  private:
    std::size_t m_budget;
    std::atomic<std::size_t> m_resident{0};
    std::atomic<std::int64_t> m_sampledAtNs{0};
};

// The budget a node takes when none is set: three quarters of the machine's memory.
std::size_t defaultMemoryBudget();

} // namespace nexo::server
