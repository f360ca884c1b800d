#pragma once
// The server's thread pool: one event loop (an Asio io_context with a single-thread scheduler) per
// I/O thread, each run by that thread alone. A session stays on the loop it was accepted on, and
// a room on the loop of the session that created it. One shared loop served by many threads
// scaled poorly here (its queue lock and cross-thread strand hops).
//
// Asio header: include it only from the server's networking files (Listener, sessions, Server).
//
// Thread safety: start(), stop() and join() from the controlling thread; a loop's SessionLoop
// calls as that interface says.

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <memory>
#include <thread>
#include <vector>

#include "nexo/server/SessionLoop.h"

namespace nexo::server {

class AsioLoop final : public SessionLoop {
  public:
    AsioLoop() : m_io(1) {}
    // The sessions still waiting for a flush hold sockets of this loop's io_context.
    ~AsioLoop() override { dropPendingFlushes(); }
    AsioLoop(const AsioLoop&) = delete;
    AsioLoop& operator=(const AsioLoop&) = delete;
    boost::asio::io_context& io() { return m_io; }

    bool onLoopThread() const override;
    void post(std::function<void()> work) override;
    std::shared_ptr<RoomHost> makeRoom(const std::string& name, const RoomOptions& options,
                                       Directory& directory, Metrics& metrics) override;
    void checkToken(const HttpUrl& url, const std::string& token, const std::string& userId,
                    std::function<void(bool)> done) override;

  private:
    mutable boost::asio::io_context m_io;
};

class IoThreads {
  public:
    explicit IoThreads(int threads);

    std::size_t size() const { return m_loops.size(); }
    AsioLoop& loop(std::size_t i) { return *m_loops[i]; }
    // The loops in turn, for spreading new sessions.
    AsioLoop& nextLoop();

    // Starts one thread per loop; the loops keep running while idle until stop().
    void start();
    // Stops every loop at once (pending work is dropped) and joins the threads.
    void stop();

  private:
    std::vector<std::unique_ptr<AsioLoop>> m_loops;
    std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> m_work;
    std::vector<std::thread> m_threads;
    std::size_t m_next = 0;
};

} // namespace nexo::server
