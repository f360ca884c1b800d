/*
 * Runs the server's event loops, one thread each, and hosts rooms on them. Work from other threads
 * enters a loop through post(), and a room made by a loop keeps that loop's executor for its
 * handlers and its timer. One timer per room serves its nearest deadline and is armed again after
 * each expiry. Work guards hold idle loops open between start() and stop().
 */
#include "nexo/server/IoThreads.h"

#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>

#include "nexo/server/RoomHost.h"
#include "nexo/server/TokenCheck.h"

namespace nexo::server {

namespace net = boost::asio;

namespace {

// A room hosted on an Asio loop, with the timer of its time-to-live deadlines.
class AsioRoomHost final : public RoomHost {
  public:
    AsioRoomHost(net::io_context& io, const std::string& name, const RoomOptions& options,
                 Directory& directory, Metrics& metrics)
        : RoomHost(name, options, directory, metrics), m_executor(io.get_executor()), m_timer(m_executor) {}

  private:
    bool onLoopThread() const override { return m_executor.running_in_this_thread(); }
    void post(std::function<void()> work) override { net::post(m_executor, std::move(work)); }
    void cancelTimer() override { m_timer.cancel(); }

    void rearm() override {
        auto next = room().nextDeadline();
        // Waiting for the same deadline already: setting the timer again would only cancel that
        // wait and start an equal one.
        if (!next || (m_armed && *next == m_armedFor))
            return;
        m_armed = true;
        m_armedFor = *next;
        m_timer.expires_at(*next);
        // Moving the expiry cancels an earlier wait, whose handler then gets an error and returns
        // without touching m_armed, which by now describes the new wait.
        m_timer.async_wait([self = std::static_pointer_cast<AsioRoomHost>(shared_from_this())](
                               const boost::system::error_code& ec) {
            if (ec)
                return;
            // Cleared before rearm(), which would otherwise take a deadline equal to the one just
            // fired as still armed.
            self->m_armed = false;
            self->room().expire(Clock::now());
            self->rearm();
        });
    }

    net::io_context::executor_type m_executor;
    net::basic_waitable_timer<Clock, net::wait_traits<Clock>, net::io_context::executor_type> m_timer;
    bool m_armed = false;
    Clock::time_point m_armedFor{};
};

} // namespace

bool AsioLoop::onLoopThread() const {
    return m_io.get_executor().running_in_this_thread();
}

void AsioLoop::post(std::function<void()> work) {
    net::post(m_io, std::move(work));
}

std::shared_ptr<RoomHost> AsioLoop::makeRoom(const std::string& name, const RoomOptions& options,
                                             Directory& directory, Metrics& metrics) {
    return std::make_shared<AsioRoomHost>(m_io, name, options, directory, metrics);
}

void AsioLoop::checkToken(const HttpUrl& url, const std::string& token, const std::string& userId,
                          std::function<void(bool)> done) {
    startTokenCheck(m_io, url, token, userId, std::move(done));
}

IoThreads::IoThreads(int threads) {
    // At least one loop even for 0 or a negative count, so the modulo in nextLoop() never divides
    // by zero.
    for (int i = 0; i < std::max(1, threads); ++i)
        m_loops.push_back(std::make_unique<AsioLoop>());
}

AsioLoop& IoThreads::nextLoop() {
    // Advances first: with three loops the order is 1, 2, 0.
    m_next = (m_next + 1) % m_loops.size();
    return *m_loops[m_next];
}

void IoThreads::start() {
    // Guards come before the threads, since run() returns at once on a loop that has no work.
    for (auto& loop : m_loops)
        m_work.push_back(net::make_work_guard(loop->io()));
    for (auto& loop : m_loops)
        m_threads.emplace_back([io = &loop->io()] { io->run(); });
}

void IoThreads::stop() {
    m_work.clear();
    // Every loop is told to stop before the first join, so the threads wind down side by side.
    for (auto& loop : m_loops)
        loop->io().stop();
    for (auto& t : m_threads)
        t.join();
    m_threads.clear();
}

} // namespace nexo::server
