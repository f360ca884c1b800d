#pragma once
// Two games (`zarvello --headless --drive --realtime`) and a room service (nexo-server) as three
// processes on loopback, for the duel's end-to-end tests. The test drives both games at once (one
// thread each), so their frames run side by side as two players' devices would. Also here: the
// requests these tests send most, the way from the menu into a duel, and a TCP relay the test puts
// between one game and the server to cut that game's network for a while.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/game/DriverProcess.h"
#include "tests/e2e/nexo/NexoTestSupport.h"
#include "tests/support/Loopback.h"

namespace duele2e {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
constexpr int fee = 100; // the first stake

// ---- requests -----------------------------------------------------------------------------------
inline const std::string waiting = "/Canvas/GamePanel/PlayerSelection";
inline const std::string buzzer = "/Canvas/GameUi/Buzzer";
inline const std::string results = "/Canvas/MatchResults/Panel";
inline const json profile = {{"static", "PlayerInfo"}};
inline const json controller = {{"component", "MultiplayerGameplayScript"}};
inline const json board = {{"component", "MultiplayerGameManager"}};

inline json get(const json& target, const char* field) {
    return {{"cmd", "get"}, {"target", target}, {"field", field}};
}
inline json set(const json& target, const char* field, const json& value) {
    return {{"cmd", "set"}, {"target", target}, {"field", field}, {"value", value}};
}
inline json call(const json& target, const char* method, json args = json::array()) {
    return {{"cmd", "call"}, {"target", target}, {"method", method}, {"args", std::move(args)}};
}
inline json textAt(const std::string& path) {
    return get({{"path", path}, {"component", "Text"}}, "text");
}
inline json clickAt(const std::string& path) {
    return {{"cmd", "click"}, {"path", path}};
}
inline json stake(int row) {
    return clickAt("/Canvas/GamePanel/MatchSelection/Stakes/" + std::to_string(row) + "/Play");
}
inline json advance(double seconds) {
    return {{"cmd", "advance"}, {"seconds", seconds}};
}
inline json untilActive(const std::string& path, bool active, double timeout) {
    return {{"cmd", "until"}, {"path", path}, {"active", active}, {"timeout", timeout}};
}
inline json untilField(const json& target, const char* field, const json& value, double timeout) {
    return {{"cmd", "until"}, {"target", target}, {"field", field}, {"equals", value}, {"timeout", timeout}};
}
inline json untilScene(const char* scene, double timeout) {
    return {{"cmd", "until"}, {"scene", scene}, {"timeout", timeout}};
}

// ---- the fixture --------------------------------------------------------------------------------
class TwoGames : public ::testing::Test {
  public:
    std::unique_ptr<nexotest::ServerProcess> server;
    std::string dir;
    std::unique_ptr<test::DriverProcess> a, b;

    // Extra lines of the server's settings file.
    virtual std::string serverConfig() const { return ""; }
    // How many times as fast as the wall clock the games' clocks run (`--time-scale`). Above 1 for
    // the cases whose long waits are the games' own (the bot's 20 s, its 10 s turns): those pass
    // that much sooner, while the room service's clock (start countdowns, seats' time-to-live)
    // stays the wall's.
    virtual double timeScale() const { return 1; }
    // A wait on the room service's clock, `wallSeconds` long, as the games' seconds (an `until`'s
    // timeout counts the game's clock): the same wall time at any time scale.
    double serviceSeconds(double wallSeconds) const { return wallSeconds * timeScale(); }
    // The room service address each game is given.
    virtual std::string urlFor(const char* /*who*/) const { return server->url(); }

    void SetUp() override {
        static int counter = 0;
        dir = ::testing::TempDir() + "/duel_e2e_" + std::to_string(::getpid()) + "_" +
              std::to_string(counter++);
        server = std::make_unique<nexotest::ServerProcess>(serverConfig());
        ASSERT_TRUE(server->ok()) << server->log();
        beforeGames();
        a = launch("a", "1");
        b = launch("b", "2");
    }
    // Runs after the server is up and before the games start (a relay goes here).
    virtual void beforeGames() {}

    std::unique_ptr<test::DriverProcess> launch(const char* who, const char* seed) {
        std::filesystem::create_directories(dir + "/" + who);
        std::vector<std::string> args{"--headless", "--drive",   "--realtime", "--data-dir", dir + "/" + who,
                                      "--room-url", urlFor(who), "--seed",     seed};
        if (timeScale() != 1)
            args.insert(args.end(), {"--time-scale", std::to_string(timeScale())});
        return std::make_unique<test::DriverProcess>(args);
    }
    void TearDown() override {
        a.reset();
        b.reset();
        server.reset();
        std::filesystem::remove_all(dir);
    }

    // Sends one request to each game at the same moment; the answers and when each came.
    struct Both {
        json a, b;
        Clock::time_point aAt, bAt;
    };
    Both both(const json& toA, const json& toB) {
        auto run = [](test::DriverProcess& p, const json& r) {
            json answer = p.send(r);
            return std::make_pair(answer, Clock::now());
        };
        auto fa = std::async(std::launch::async, run, std::ref(*a), toA);
        auto fb = std::async(std::launch::async, run, std::ref(*b), toB);
        auto ra = fa.get();
        auto rb = fb.get();
        return {ra.first, rb.first, ra.second, rb.second};
    }
    Both both(const json& request) { return both(request, request); }

    static int coins(test::DriverProcess& p) {
        json v = p.send(get(profile, "coins"));
        return v.value("value", json(-1)).is_number_integer() ? v["value"].get<int>() : -1;
    }
    static json field(test::DriverProcess& p, const json& target, const char* name) {
        return p.send(get(target, name)).value("value", json());
    }
    // Whether the object at `path` is shown (active in the hierarchy); false when there is none.
    static bool shown(test::DriverProcess& p, const std::string& path) {
        json found = p.send({{"cmd", "find"}, {"path", path}});
        return found.value("objects", json::array()).size() == 1 &&
               found["objects"][0].value("activeInHierarchy", false);
    }
    // The debug log lines since the last look, as one string.
    static std::string logOf(test::DriverProcess& p) { return p.send({{"cmd", "log"}})["lines"].dump(); }

    // Both games from start-up to the stake choice.
    void bothToTheStakes() {
        auto menu = both(untilScene("MenuScene", 15));
        ASSERT_TRUE(menu.a["ok"]) << menu.a.dump();
        ASSERT_TRUE(menu.b["ok"]) << menu.b.dump();
        both(clickAt("/Canvas/Home/Duel"));
        auto choice = both(untilActive("/Canvas/GamePanel/MatchSelection", true, 15));
        ASSERT_TRUE(choice.a["ok"]) << choice.a.dump();
        ASSERT_TRUE(choice.b["ok"]) << choice.b.dump();
    }

    // Both games pick the first stake (A a second before B, so A makes the room and is its
    // master) and play into the duel scene. With `cards`, the match is that many cards long on
    // both and the lobby's start countdown is 1 s: neither is what these tests are about.
    void bothIntoADuel(int cards = 0) {
        bothToTheStakes();
        if (HasFatalFailure())
            return;
        a->send(stake(0));
        a->send(advance(1.0));
        b->send(stake(0));
        if (cards > 0)
            shortenTheStart(cards);
        auto in = both(untilScene("MultiPlayerGamePlay", 20));
        ASSERT_TRUE(in.a["ok"]) << in.a.dump();
        ASSERT_TRUE(in.b["ok"]) << in.b.dump();
    }
    void shortenTheStart(int cards) {
        const json countdown = {{"path", waiting}, {"component", "StartCountdownTimer"}};
        for (auto* p : {a.get(), b.get()}) {
            if (!p)
                continue;
            ASSERT_TRUE(p->send(set(profile, "multPlayerTotalRings", cards))["ok"]);
            ASSERT_TRUE(p->send(set(countdown, "Countdown", 1.0))["ok"]);
        }
    }

    // Puts the cups of the card on show in order and presses the buzzer.
    static void solveAndBuzz(test::DriverProcess& p) {
        p.send(call(board, "autoFillCardPowerUp"));
        p.send(clickAt(buzzer));
    }
    // Both wait for the next card, then `winner` solves it while the other only watches.
    void winACard(test::DriverProcess& winner) {
        auto up = both(untilActive(buzzer, true, 10));
        ASSERT_TRUE(up.a["ok"]) << up.a.dump();
        ASSERT_TRUE(up.b["ok"]) << up.b.dump();
        test::DriverProcess& other = &winner == a.get() ? *b : *a;
        auto solve = std::async(std::launch::async, [&] { solveAndBuzz(winner); });
        other.send(advance(0.05));
        solve.get();
        both(advance(0.5));
    }
    // Both play a match that `winner` wins card after card, up to the open rematch panel.
    void playToTheRematchPanel(test::DriverProcess& winner, int cards) {
        for (int i = 0; i < cards; ++i) {
            winACard(winner);
            if (HasFatalFailure())
                return;
        }
        auto panel = both(untilField(controller, "rematchPanelActive", true, 10));
        ASSERT_TRUE(panel.a["ok"]) << panel.a.dump();
        ASSERT_TRUE(panel.b["ok"]) << panel.b.dump();
    }
};

// ---- a relay whose traffic can be held ----------------------------------------------------------
// Listens on a free loopback port and relays every connection to the server's port, both ways.
// While held it forwards nothing either way and keeps every socket open, as a network that has
// gone away: the peers only notice through their own timers. Once released it forwards what
// waited, a close included.
class HoldableRelay {
  public:
    explicit HoldableRelay(std::uint16_t upstream) : m_upstream(upstream) {
        m_listen = zvtest::loopback::bindTo(0, {.reuseAddress = true});
        if (m_listen < 0)
            return;
        m_port = zvtest::loopback::portOf(m_listen);
        m_thread = std::thread([this] { loop(); });
    }
    ~HoldableRelay() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        for (auto& p : m_pairs) {
            ::close(p.first);
            ::close(p.second);
        }
        ::close(m_listen);
    }
    bool ok() const { return m_port != 0; }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(m_port) + "/"; }
    void hold(bool on) { m_held = on; }
    int connectionsAccepted() const { return m_accepted; }

  private:
    void loop() {
        char buffer[65536];
        while (!m_stop) {
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            if (!m_held)
                for (auto& [down, up] : m_pairs) {
                    fds.push_back({down, POLLIN, 0});
                    fds.push_back({up, POLLIN, 0});
                }
            if (::poll(fds.data(), fds.size(), 10) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                int down = ::accept(m_listen, nullptr, nullptr);
                int up = down >= 0 ? nexotest::connectLoopback(m_upstream) : -1;
                if (up >= 0) {
                    m_pairs.emplace_back(down, up);
                    ++m_accepted;
                } else if (down >= 0) {
                    ::close(down);
                }
            }
            std::vector<std::size_t> ended;
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                std::size_t pair = (i - 1) / 2;
                if (pair >= m_pairs.size())
                    continue;
                int from = fds[i].fd;
                int to = from == m_pairs[pair].first ? m_pairs[pair].second : m_pairs[pair].first;
                ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
                if (n <= 0 || !nexotest::sendAll(to, std::string(buffer, static_cast<std::size_t>(n))))
                    ended.push_back(pair);
            }
            std::sort(ended.begin(), ended.end());
            ended.erase(std::unique(ended.begin(), ended.end()), ended.end());
            for (auto it = ended.rbegin(); it != ended.rend(); ++it) {
                ::close(m_pairs[*it].first);
                ::close(m_pairs[*it].second);
                m_pairs.erase(m_pairs.begin() + static_cast<std::ptrdiff_t>(*it));
            }
        }
    }

    std::uint16_t m_upstream;
    std::uint16_t m_port = 0;
    int m_listen = -1;
    std::vector<std::pair<int, int>> m_pairs; // (game side, server side); the relay thread's own
    std::atomic<bool> m_stop{false}, m_held{false};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};

} // namespace duele2e
