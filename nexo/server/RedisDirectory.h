#pragma once
// The shared directory of several nodes in Redis. One thread of its own talks to Redis with a
// blocking hiredis context (contexts are not thread-safe, and a blocking call there keeps every
// session's event loop free); requests queue for it and their answers run on it. Each seat claim
// is one Lua script, so two nodes never give out one seat twice. The same thread heartbeats the
// node's key with a time-to-live and sweeps the rooms of nodes whose key has expired; when the
// node finds its own key gone (Redis restarted, or this node was cut off for too long) it
// registers its rooms again from its own directory, which stays the truth about them.
//
// Thread safety: every member function may be called from any thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nexo/protocol/Result.h"
#include "nexo/server/Breaker.h"
#include "nexo/server/ServerSettings.h"
#include "nexo/server/SharedDirectory.h"

namespace nexo::server {

class Metrics;

struct RedisDirectorySettings {
    std::string host = "127.0.0.1";
    std::uint16_t port = 6379;
    std::string nodeId;   // unique among the nodes
    int ttlMs = 3000;     // the node's heartbeat key lives this long; it is renewed every third of it
    int ticketMs = 10000; // a redirected client has this long to take its seat
    // Every call's deadline, its wait in the queue included: past it the request is answered
    // unavailable, and the breaker answers the next ones at once until a probe gets an answer.
    int commandTimeoutMs = 300;
    int probeIntervalMs = 200; // while the breaker is open
};

// "redis://HOST:PORT" (the port defaults to 6379); no user, password or database number.
Result<HostPort> parseRedisUrl(const std::string& url);

class RedisDirectory final : public SharedDirectory, public DirectoryMirror {
  public:
    RedisDirectory(RedisDirectorySettings settings, Directory& local, Metrics* metrics = nullptr);
    ~RedisDirectory() override;

    // Starts the thread; `url` is this node's address for redirects.
    void start(std::string url);
    // Takes this node's rooms out of the directory and stops the thread.
    void stop();

    void claimRandom(std::vector<std::string> buckets, std::string holder, ClaimDone done) override;
    void claimOrCreate(std::string twinBucket, RoomRecord reserved, std::string holder,
                       ClaimDone done) override;
    void takeTicket(std::string room, std::string ticket, std::string holder,
                    std::function<void(bool)> done) override;
    void locate(std::string room, std::function<void(std::string)> done) override;
    void giveBack(std::string room) override { seatReleased(room); }
    const std::string& url() const override { return m_url; }
    void drain() override;

    void indexed(const RoomRecord& record) override;
    void seatReleased(const std::string& name) override;
    void removed(const std::string& name) override;

    bool reachable() const { return m_reachable.load(); }

  private:
    class Connection;
    // A call for the directory's thread. One that answers a request has `refuse`, which answers it
    // unavailable instead when the breaker is open or the call waited past its deadline.
    struct Job {
        std::function<void(Connection&)> work;
        std::function<void()> refuse;
        std::chrono::steady_clock::time_point queuedAt{};
    };
    void enqueue(std::function<void(Connection&)> work, std::function<void()> refuse = {});
    void run();
    void runJob(Job& job, Connection& redis);
    void heartbeat(Connection& redis);
    // The breaker opened: matchmaking answers unavailable at once from now on.
    void tripped();
    // Runs a claim script; when Redis does not know this node as live (it came back empty), the
    // node heartbeats first, registering its rooms, and the script runs again.
    SharedClaim claimAsLiveNode(Connection& redis, const char* script, const std::vector<std::string>& args,
                                const std::string& ticket);

    RedisDirectorySettings m_settings;
    Directory& m_local;
    Metrics* m_metrics;
    std::string m_url;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    bool m_draining = false;
    std::atomic<bool> m_reachable{false};
    bool m_beaten = false; // a heartbeat of this run reached Redis (the directory's thread alone)
    // The registration after a call Redis did not answer is made once more at the next heartbeat: a
    // call that timed out may still have been in Redis's input and run after the first one.
    bool m_registerAgain = false;
    Breaker m_breaker;
    std::thread m_thread;
};

} // namespace nexo::server
