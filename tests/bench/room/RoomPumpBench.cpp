// The room client's share of a frame: two games in one room on an in-process nexo service, the
// room and both members' tables holding the duel's few dozen keys (36 in all). Each benchmark
// times Engine::tick of the first game, whose empty scene leaves little but the room client's
// pump; BM_FrameWithoutRoomClient is the same engine without a client, so the
// difference is the pump's cost.
//   BM_IdleFrame: nothing arrives (the common frame).
//   BM_FrameDeliveringAWrite: the other member has written one key; the timed tick is the one
//   that delivers its notification (ticks that found nothing yet are not counted).

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "nexo/server/Server.h"
#include "platform/engine/Engine.h"
#include "platform/room/NexoRoomClient.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

constexpr float frame = 1.0f / 60.0f;

class Counter : public nexo::ClientListener {
  public:
    int playerWrites = 0;
    std::string disconnectCause;
    void onPlayerPropertiesChanged(const nexo::Member&, const nexo::PropertyList&) override {
        ++playerWrites;
    }
    void onDisconnected(const std::string& cause) override { disconnectCause = cause; }
};

std::unique_ptr<Engine> emptyEngine() {
    auto engine = std::make_unique<Engine>();
    engine->scenes().setBuildList({{"Empty", [](Scene&) {}}});
    return engine;
}

struct Game {
    Game(const std::string& url, const std::string& nickname) : engine(emptyEngine()) {
        client = std::make_unique<NexoRoomClient>(*engine, NexoRoomSettings{url});
        engine->start();
        client->setNickname(nickname);
        client->setAppVersion("0.1.5");
        subscription = client->addListener(counter);
    }
    std::unique_ptr<Engine> engine;
    std::unique_ptr<NexoRoomClient> client;
    Counter counter;
    ScopedConnection subscription;
};

bool tickUntil(Game& a, Game& b, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
        a.engine->tick(frame);
        b.engine->tick(frame);
        if (done())
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

nexo::PropertyList profileKeys(int who) {
    return {{"ImageId", who}, {"FlagName", std::string(who ? "fr" : "gb-sct")},
            {"XP", 40 + who}, {"FB", std::string(who ? "Ada" : "Bob")},
            {"score", 0},     {"CardAchieved", 0},
            {"Rematch", 0},   {"chatMessage", 0},
            {"chatId", 0},    {"emoteMessage", 0},
            {"emoteId", 0},   {"scored", 0}};
}

nexo::PropertyList roomKeys() {
    nexo::PropertyList keys = {{"StartTime", 12.5f}, {"CardId", 7}, {"ReplayGame", 0.0f}};
    for (int i = 0; keys.size() < 11; ++i)
        keys.push_back({"Extra" + std::to_string(i), std::string("value ") + std::to_string(i)});
    return keys;
}

// Two games in one duel room with filled tables, built once for every benchmark.
// The service's request limit is raised: the write benchmark sends thousands of writes a second.
// The idle time is raised too. FIXME: the service drops a member that sends nothing but pongs
// (here the reading game) about 4.5 s after its last request whenever its idle timer fires later
// than the pong came back: the session's "pinged" flag is cleared only by a timer that finds less
// than half the idle time of silence, never by the pong itself.
nexo::server::ServerSettings benchSettings() {
    nexo::server::ServerSettings s;
    s.listenPort = 0;
    s.requestsPerSecond = 1e9;
    s.requestBurst = 1e9;
    s.idleTimeoutMs = 600 * 1000;
    return s;
}

struct Room {
    nexo::server::Server server{benchSettings()};
    std::unique_ptr<Game> a, b;
    bool ready = false;

    Room() {
        if (!server.start())
            return;
        const std::string url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/";
        a = std::make_unique<Game>(url, "Ada");
        b = std::make_unique<Game>(url, "Bob");
        nexo::RoomOptions options;
        options.maxPlayers = 2;
        options.properties = {{"WinCoins", 100}};
        options.lobbyProperties = {"WinCoins"};
        if (!a->client->connect() || !b->client->connect() ||
            !tickUntil(*a, *b, [&] { return a->client->isConnected() && b->client->isConnected(); }))
            return;
        a->client->createRoom(options);
        if (!tickUntil(*a, *b, [&] { return a->client->inRoom(); }))
            return;
        b->client->joinRandom({{"WinCoins", 100}}, 2);
        if (!tickUntil(*a, *b,
                       [&] { return a->client->memberCount() == 2 && b->client->memberCount() == 2; }))
            return;
        const int writes = a->counter.playerWrites + 2;
        a->client->setPlayerProperties(a->client->localPlayer()->actor, profileKeys(0));
        b->client->setPlayerProperties(b->client->localPlayer()->actor, profileKeys(1));
        a->client->setRoomProperties(roomKeys());
        ready = tickUntil(*a, *b, [&] {
            const auto* room = a->client->currentRoom();
            return a->counter.playerWrites >= writes && room->properties.size() == 12;
        });
    }
};

Room& room() {
    static Room r;
    return r;
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_FrameWithoutRoomClient(benchmark::State& state) {
    auto engine = emptyEngine();
    engine->start();
    for (auto _ : state)
        engine->tick(frame);
}
BENCHMARK(BM_FrameWithoutRoomClient);

void BM_IdleFrame(benchmark::State& state) {
    Room& r = room();
    if (!r.ready)
        return state.SkipWithError("no room");
    for (auto _ : state)
        r.a->engine->tick(frame);
    // Keeps b's inbox from growing while a runs alone.
    r.b->engine->tick(frame);
}
BENCHMARK(BM_IdleFrame);

void BM_FrameDeliveringAWrite(benchmark::State& state) {
    Room& r = room();
    if (!r.ready)
        return state.SkipWithError("no room");
    const std::int32_t writer = r.b->client->localPlayer()->actor;
    std::int32_t score = 0;
    for (auto _ : state) {
        const int before = r.a->counter.playerWrites;
        if (!r.b->client->setPlayerProperties(writer, {{"score", ++score}}))
            return state.SkipWithError("the write was refused");
        r.b->engine->tick(frame);
        const auto giveUp = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            if (std::chrono::steady_clock::now() > giveUp)
                return state.SkipWithError(("the write never arrived; a: " +
                                            std::string(nexo::clientStateName(r.a->client->state())) +
                                            ", b: " + nexo::clientStateName(r.b->client->state()) + " (" +
                                            r.a->counter.disconnectCause + ")")
                                               .c_str());
            const auto start = std::chrono::steady_clock::now();
            r.a->engine->tick(frame);
            const auto elapsed = std::chrono::steady_clock::now() - start;
            if (r.a->counter.playerWrites > before) {
                state.SetIterationTime(seconds(elapsed));
                break;
            }
        }
    }
}
BENCHMARK(BM_FrameDeliveringAWrite)->UseManualTime();

} // namespace
