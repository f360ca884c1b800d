#pragma once
// A server session over an in-memory transport, for tests of the session core without a network:
// the event loop is a queue the test runs by hand, writes complete when the loop runs, and the
// transport can fail at its Nth step (the upgrade, each message read, each write), the way
// Beast's test stream fails at its Nth call. Nothing here links Boost.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nexo/protocol/Codec.h"
#include "nexo/server/Directory.h"
#include "nexo/server/Metrics.h"
#include "nexo/server/RoomHost.h"
#include "nexo/server/SessionCore.h"
#include "nexo/server/SessionLoop.h"

namespace nexotest {

using nexo::server::Clock;

// One loop, run by the test's thread: post() queues, run() drains until nothing is left.
class ManualLoop final : public nexo::server::SessionLoop {
  public:
    bool onLoopThread() const override { return true; }
    void post(std::function<void()> work) override { m_queue.push_back(std::move(work)); }
    std::shared_ptr<nexo::server::RoomHost> makeRoom(const std::string& name,
                                                     const nexo::RoomOptions& options,
                                                     nexo::server::Directory& directory,
                                                     nexo::server::Metrics& metrics) override {
        return std::make_shared<Host>(*this, name, options, directory, metrics);
    }
    // Social logins are not part of these tests: every token is refused.
    void checkToken(const nexo::server::HttpUrl&, const std::string&, const std::string&,
                    std::function<void(bool)> done) override {
        post([done = std::move(done)] { done(false); });
    }

    void run() {
        while (!m_queue.empty()) {
            auto work = std::move(m_queue.front());
            m_queue.pop_front();
            work();
        }
    }
    void clear() {
        m_queue.clear();
        dropPendingFlushes();
    }

  private:
    // A room on this loop; its time-to-live deadlines are not driven (no timer).
    class Host final : public nexo::server::RoomHost {
      public:
        Host(ManualLoop& loop, const std::string& name, const nexo::RoomOptions& options,
             nexo::server::Directory& directory, nexo::server::Metrics& metrics)
            : RoomHost(name, options, directory, metrics), m_loop(loop) {}

      private:
        bool onLoopThread() const override { return true; }
        void post(std::function<void()> work) override { m_loop.post(std::move(work)); }
        void rearm() override {}
        void cancelTimer() override {}
        ManualLoop& m_loop;
    };

    std::deque<std::function<void()>> m_queue;
};

// What fails at the chosen step: the operation itself (a reset), or, for a read, the bytes (the
// client sends something that is not MessagePack).
enum class Fault { IoError, Garbage };

class MemorySession final : public nexo::server::SessionCore {
  public:
    MemorySession(nexo::server::ServerContext& server, ManualLoop& loop, int failAt = 0,
                  Fault fault = Fault::IoError)
        : SessionCore(server, loop), m_manualLoop(loop), m_failAt(failAt), m_fault(fault) {}

    // The opening handshake: step 1.
    void start() override {
        if (step())
            return lose();
    }

    // The client sends one message.
    void deliver(const nexo::Request& request) {
        std::string bytes;
        nexo::encodeRequest(request, bytes);
        deliverBytes(bytes);
    }
    void deliverBytes(const std::string& bytes) {
        if (closed)
            return;
        if (step()) {
            if (m_fault == Fault::IoError)
                return lose();
            return onFrame(std::string_view("\xc1\xc1\xc1", 3), Clock::now());
        }
        onFrame(bytes, Clock::now());
    }
    // The client ends the connection (its close, answered by the transport, or a reset).
    void clientGoes() {
        if (!closed)
            lose();
    }

    template <typename E> std::vector<E> all() const {
        std::vector<E> out;
        for (const auto& e : events)
            if (auto* x = std::get_if<E>(&e))
                out.push_back(*x);
        return out;
    }

    std::vector<nexo::Event> events;        // every event written, in order
    std::optional<std::uint16_t> closeCode; // the close the server began
    bool aborted = false;
    bool closed = false; // onTransportClosed has been reported
    bool failed = false; // the chosen step was reached
    int steps = 0;

  private:
    bool step() {
        ++steps;
        if (steps != m_failAt)
            return false;
        failed = true;
        return true;
    }

    void lose() {
        closed = true;
        onTransportClosed();
    }

    void writeNow(const std::vector<nexo::server::OutFramePtr>& frames, std::size_t) override {
        EXPECT_FALSE(closed) << "a write after the end of the connection";
        EXPECT_FALSE(closeCode) << "a write after the close";
        if (step()) {
            m_manualLoop.post([self = shared()] { self->lose(); });
            return;
        }
        for (const auto& f : frames) {
            auto decoded = nexo::decodeEvents(f->bytes);
            EXPECT_TRUE(decoded.ok());
            if (decoded.ok())
                for (auto& e : decoded.value())
                    events.push_back(std::move(e));
        }
        m_manualLoop.post([self = shared()] {
            if (!self->closed)
                self->onWriteDone();
        });
    }

    // The client answers the close and the connection ends.
    void closeNow(std::uint16_t code, const std::string&) override {
        EXPECT_FALSE(closeCode) << "a second close";
        closeCode = code;
        m_manualLoop.post([self = shared()] { self->clientGoes(); });
    }

    void abortNow() override {
        aborted = true;
        m_manualLoop.post([self = shared()] { self->clientGoes(); });
    }

    std::shared_ptr<MemorySession> shared() {
        return std::static_pointer_cast<MemorySession>(shared_from_this());
    }

    ManualLoop& m_manualLoop;
    int m_failAt;
    Fault m_fault;
};

// One server's shared state with sessions on a manual loop, registered as the listener does.
struct MemoryServer {
    explicit MemoryServer(nexo::server::ServerSettings s = {}) : settings(std::move(s)) {}
    ~MemoryServer() {
        loop.clear();
        directory.clear();
    }

    std::shared_ptr<MemorySession> open(int failAt = 0, Fault fault = Fault::IoError) {
        auto s = std::make_shared<MemorySession>(context, loop, failAt, fault);
        metrics.connections.fetch_add(1);
        {
            std::lock_guard lock(context.sessionsMutex);
            context.sessions.insert(s);
        }
        s->start();
        loop.run();
        return s;
    }

    std::size_t openSessions() {
        std::lock_guard lock(context.sessionsMutex);
        return context.sessions.size();
    }

    nexo::server::ServerSettings settings;
    nexo::server::Directory directory;
    nexo::server::Metrics metrics;
    nexo::server::ServerContext context{settings, directory, metrics};
    ManualLoop loop;
};

} // namespace nexotest
