// The room service in memory (tests/support/MemoryNexo.h) that the scene tests put behind the game's
// room client: real clients meet in the real service's rooms, and what they send takes the chosen
// time each way on the test's clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "nexo/client/Client.h"
#include "tests/support/MemoryNexo.h"

namespace {

struct Heard : nexo::ClientListener {
    std::vector<std::string> events;
    void onConnectedToMaster() override { events.push_back("connected"); }
    void onDisconnected(const std::string& cause) override { events.push_back("disconnected: " + cause); }
    void onJoinedRoom() override { events.push_back("joined"); }
    void onJoinRandomFailed(nexo::ErrorCode, const std::string&) override { events.push_back("no match"); }
    void onPlayerEntered(const nexo::Member& m) override { events.push_back("entered " + m.nickname); }
    void onPlayerLeft(const nexo::Member& m, bool inactive) override {
        events.push_back(std::string(inactive ? "inactive " : "left ") + m.nickname);
    }
    void onMasterClientSwitched(const nexo::Member* m) override {
        events.push_back("master " + (m ? m->nickname : std::string("none")));
    }
    void onRoomPropertiesChanged(const nexo::PropertyList& changed) override {
        for (const auto& [key, value] : changed)
            events.push_back("room " + key);
    }
    void onError(nexo::ErrorCode code, const std::string&) override {
        events.push_back(std::string("error ") + std::string(nexo::errorCodeName(code)));
    }
};

struct Player {
    Player(zvtest::MemoryNexo& network, const std::string& name)
        : client(nexo::ClientSettings{}, network), link(network.lastLink()) {
        client.setNickname(name);
        client.setAppVersion("1");
        client.addListener(&heard);
    }
    nexo::Client client;
    zvtest::MemoryLink& link;
    Heard heard;
};

class MemoryNexoTest : public ::testing::Test {
  public:
    zvtest::MemoryNexo network;
    static constexpr double frame = 0.01;

    void step(std::vector<Player*> players, int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            network.advance(frame);
            for (auto* p : players)
                p->client.poll();
        }
    }
    // Frames until `p` hears `event` (-1: not within a second).
    int framesUntil(Player& p, const std::string& event, std::vector<Player*> others = {}) {
        others.push_back(&p);
        const std::size_t before = p.heard.events.size();
        for (int i = 1; i <= 100; ++i) {
            step(others);
            if (std::find(p.heard.events.begin() + before, p.heard.events.end(), event) !=
                p.heard.events.end())
                return i;
        }
        return -1;
    }
    nexo::RoomOptions duelRoom() {
        nexo::RoomOptions o;
        o.properties = {{"Stake", 100}};
        o.lobbyProperties = {"Stake"};
        o.playerTtlMs = 500;
        return o;
    }
};

} // namespace

// Every message takes the chosen time one way: with 30 ms and 10 ms frames a connect is answered in
// the 6th frame, not sooner; with none, in the next one (never inside the call).
TEST_F(MemoryNexoTest, ARequestAndItsAnswerTakeTheLatencyEachWay) {
    struct Case {
        double latency;
        int frames;
    };
    for (const Case& c : {Case{0.0, 1}, Case{0.03, 6}, Case{0.05, 10}}) {
        SCOPED_TRACE(c.latency);
        network.latency = c.latency;
        Player p(network, "Ada");
        ASSERT_TRUE(p.client.connect().ok());
        p.client.poll();
        EXPECT_TRUE(p.heard.events.empty()) << "nothing inside the call";
        EXPECT_EQ(framesUntil(p, "connected"), c.frames);
        EXPECT_EQ(p.client.state(), nexo::ClientState::ConnectedToMaster);
    }
}

// Two players meet in the service's room: the second finds it by its listed value, the first
// hears of the entry, a write reaches the other member, a conditional write that the room no
// longer matches is refused to its writer alone, and the client's clock follows the room's.
TEST_F(MemoryNexoTest, PlayersMeetAndWriteThroughTheRealRoom) {
    network.latency = 0.02;
    Player a(network, "Ada"), b(network, "Bo");
    a.client.connect();
    b.client.connect();
    step({&a, &b}, 5);
    ASSERT_TRUE(a.client.createRoom(duelRoom()).ok());
    ASSERT_GT(framesUntil(a, "joined", {&b}), 0);
    ASSERT_EQ(network.roomNames().size(), 1u);
    const std::string room = network.roomNames().front();
    EXPECT_TRUE(network.joinable(room));

    b.client.joinRandom({{"Stake", 250}}, 2);
    EXPECT_EQ(framesUntil(b, "no match", {&a}), 4);
    b.client.joinRandom({{"Stake", 100}}, 2);
    ASSERT_GT(framesUntil(b, "joined", {&a}), 0);
    step({&a, &b}, 5);
    EXPECT_EQ(a.heard.events.back(), "entered Bo");
    EXPECT_FALSE(network.joinable(room)) << "full";
    EXPECT_TRUE(a.client.isMasterClient());

    a.client.setRoomProperties({{"Card", 3}});
    ASSERT_GT(framesUntil(b, "room Card", {&a}), 0);
    EXPECT_EQ(*nexo::findInt(network.room(room)->roomProperties(), "Card"), 3);
    b.client.setRoomProperties({{"Card", 4}}, {{"Card", 2}});
    EXPECT_GT(framesUntil(b, "error conditionFailed", {&a}), 0);
    EXPECT_EQ(*nexo::findInt(network.room(room)->roomProperties(), "Card"), 3);
    EXPECT_EQ(b.link.roomWrites(), (std::vector<nexo::PropertyList>{{{"Card", 4}}}));
    EXPECT_EQ(b.link.count<nexo::JoinRandomRequest>(), 2);

    step({&a, &b}, 10);
    EXPECT_NEAR(a.client.serverTime(), network.roomTime(room), 1e-9);
    EXPECT_NEAR(b.client.serverTime(), network.roomTime(room), 1e-9);
}

// A cut network: the client hears of it at once, the service one latency later, when the seat
// goes inactive and the master moves; within the time-to-live the seat can be taken back, after it
// the seat is gone. While cut nothing connects.
TEST_F(MemoryNexoTest, ACutNetworkKeepsTheSeatForItsTimeToLive) {
    network.latency = 0.03;
    Player a(network, "Ada"), b(network, "Bo");
    a.client.connect();
    b.client.connect();
    step({&a, &b}, 8);
    a.client.createRoom(duelRoom());
    step({&a, &b}, 8);
    b.client.joinRandom({{"Stake", 100}}, 2);
    step({&a, &b}, 10);
    const std::string room = network.roomNames().front();

    a.link.cut();
    step({&a, &b});
    EXPECT_EQ(a.heard.events.back(), "disconnected: network unreachable");
    EXPECT_EQ(network.room(room)->activeCount(), 2u) << "the service has not noticed yet";
    EXPECT_GT(framesUntil(b, "master Bo", {&a}), 0);
    EXPECT_EQ(network.room(room)->activeCount(), 1u);
    ASSERT_TRUE(a.client.reconnectAndRejoin().ok());
    step({&a, &b}, 3);
    EXPECT_EQ(a.heard.events.back(), "disconnected: network unreachable");

    a.link.restore();
    ASSERT_TRUE(a.client.reconnectAndRejoin().ok());
    ASSERT_GT(framesUntil(a, "joined", {&b}), 0);
    EXPECT_EQ(a.heard.events.back(), "master Bo") << "what happened while away is replayed";
    EXPECT_EQ(network.room(room)->activeCount(), 2u);

    a.link.cut();
    step({&a, &b}, 60);
    EXPECT_EQ(b.heard.events.back(), "left Ada") << "the time-to-live ran out";
    a.link.restore();
    a.client.reconnectAndRejoin();
    step({&a, &b}, 10);
    EXPECT_FALSE(a.client.inRoom());
}

// A service that hangs never answers, however long the client waits; a close ends the attempt at
// once.
TEST_F(MemoryNexoTest, AServiceThatTakesNoConnectionsNeverAnswers) {
    network.acceptConnections = false;
    Player p(network, "Ada");
    p.client.connect();
    step({&p}, 100);
    network.advance(10);
    p.client.poll();
    EXPECT_EQ(p.client.state(), nexo::ClientState::Connecting);
    EXPECT_EQ(network.openSessions(), 0u);
    p.client.disconnect();
    step({&p});
    EXPECT_EQ(p.client.state(), nexo::ClientState::Disconnected);
}
