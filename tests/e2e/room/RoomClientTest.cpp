// The game's room client end to end: engines with NexoRoomClients against a real nexo service on
// a free loopback port (inside this process, so sanitizers see both sides), and the launcher of
// the embedded default.
// Index: fixtures | matchmaking and notifications | frame delivery | scenes | listeners |
// lifetimes | embedded default.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "nexo/server/Server.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/room/NexoRoomClient.h"
#include "platform/room/RoomServiceLauncher.h"
#include "tests/support/Loopback.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// ---- fixtures -------------------------------------------------------------------------------
constexpr float frame = 1.0f / 60.0f;
constexpr auto longWait = 60s;
const std::string lobbyScene = "MultiPlayerLobby";
const std::string duelScene = "MultiPlayerGamePlay";

// Set while this thread runs an engine frame: events must arrive only then, and only here.
thread_local bool t_insideTick = false;
std::thread::id g_mainThread;

std::string text(const nexo::Value& v) {
    std::ostringstream out;
    std::visit([&](const auto& x) { out << x; }, v);
    return out.str();
}

std::string text(const nexo::PropertyList& list) {
    std::string out;
    for (const auto& [k, v] : list)
        out += (out.empty() ? "" : ",") + k + "=" + text(v);
    return out;
}

// Writes one line per event; counts events delivered outside a frame or off the main thread.
class Recorder : public nexo::ClientListener {
  public:
    std::vector<std::string> lines;
    int misplaced = 0;
    std::function<void()> joinRandomFailed;
    std::function<void()> onEvent; // runs first in every handler

    std::size_t count(const std::string& prefix) const {
        std::size_t n = 0;
        for (const auto& l : lines)
            n += l.rfind(prefix, 0) == 0;
        return n;
    }
    std::vector<std::string> starting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        return out;
    }

    void onConnectedToMaster() override { add("connected"); }
    void onDisconnected(const std::string& cause) override { add("disconnected"); }
    void onJoinedRoom() override { add("joined"); }
    void onJoinRandomFailed(nexo::ErrorCode code, const std::string&) override {
        add("joinRandomFailed:" + name(code));
        if (joinRandomFailed)
            joinRandomFailed();
    }
    void onCreateRoomFailed(nexo::ErrorCode code, const std::string&) override {
        add("createFailed:" + name(code));
    }
    void onJoinRoomFailed(nexo::ErrorCode code, const std::string&) override {
        add("rejoinFailed:" + name(code));
    }
    void onLeftRoom() override { add("left"); }
    void onPlayerEntered(const nexo::Member& m) override { add("entered:" + m.nickname); }
    void onPlayerLeft(const nexo::Member& m, bool inactive) override {
        add("playerLeft:" + m.nickname + (inactive ? ":inactive" : ":gone"));
    }
    void onMasterClientSwitched(const nexo::Member* m) override {
        add("master:" + (m ? m->nickname : "none"));
    }
    void onRoomPropertiesChanged(const nexo::PropertyList& changed) override { add("room:" + text(changed)); }
    // The member's table as the handler sees it, key by key: it must already hold the new values.
    void onPlayerPropertiesChanged(const nexo::Member& m, const nexo::PropertyList& changed) override {
        std::string seen;
        for (const auto& [k, v] : changed) {
            auto it = m.properties.find(k);
            seen += (seen.empty() ? "" : ",") + k + "=" + (it == m.properties.end() ? "?" : text(it->second));
        }
        add("player:" + m.nickname + ":" + text(changed) + "|" + seen);
    }
    void onError(nexo::ErrorCode code, const std::string&) override { add("error:" + name(code)); }

  private:
    static std::string name(nexo::ErrorCode code) { return std::string(nexo::errorCodeName(code)); }
    void add(std::string line) {
        if (!t_insideTick || std::this_thread::get_id() != g_mainThread)
            ++misplaced;
        if (onEvent)
            onEvent();
        lines.push_back(std::move(line));
    }
};

// A component of the test scenes: subscribes while enabled and writes its lifecycle and the room
// properties it is told about into its peer's journal.
class ProbeComponent : public Component, public nexo::ClientListener {
  public:
    ProbeComponent(std::vector<std::string>& journal, std::string id)
        : m_journal(journal), m_id(std::move(id)) {}
    void onCreate() override { m_journal.push_back(m_id + ".create"); }
    void onEnable() override {
        m_journal.push_back(m_id + ".enable");
        if (RoomClient* room = roomClient(engine()))
            m_subscription = room->addListener(*this);
    }
    void onDisable() override { m_subscription.disconnect(); }
    void onRoomPropertiesChanged(const nexo::PropertyList& changed) override {
        m_journal.push_back(m_id + ".room:" + text(changed));
    }

  private:
    std::vector<std::string>& m_journal;
    std::string m_id;
    ScopedConnection m_subscription;
};

void addScenes(Engine& engine, std::vector<std::string>& journal) {
    engine.scenes().setBuildList({
        {lobbyScene,
         [&journal](Scene& s) { s.create("Lobby").addComponent<ProbeComponent>(journal, "lobby"); }},
        {duelScene, [&journal](Scene& s) { s.create("Duel").addComponent<ProbeComponent>(journal, "duel"); }},
    });
}

// One game: an engine on the lobby scene and its room client.
struct Peer {
    Peer(const std::string& url, const std::string& nickname, const std::string& appId = "",
         const std::string& region = "") {
        addScenes(*engine, journal);
        // The client first: the lobby's probe subscribes when the scene starts.
        NexoRoomSettings settings{url};
        settings.appId = appId;
        settings.region = region;
        client = std::make_unique<NexoRoomClient>(*engine, settings);
        engine->start();
        client->setNickname(nickname);
        client->setAppVersion("0.1.5");
        subscription = client->addListener(recorder);
    }
    void tick() {
        t_insideTick = true;
        engine->tick(frame);
        t_insideTick = false;
    }
    std::vector<std::string> journal; // outlives the engine, whose teardown still runs the probes
    Recorder recorder;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    std::unique_ptr<NexoRoomClient> client;
    ScopedConnection subscription;
};

bool runUntil(const std::vector<Peer*>& peers, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + longWait;
    while (std::chrono::steady_clock::now() < end) {
        for (Peer* p : peers)
            p->tick();
        if (done())
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return done();
}

nexo::RoomOptions duelOptions(std::int32_t fee) {
    nexo::RoomOptions o;
    o.maxPlayers = 2;
    o.properties = {{"WinCoins", fee}};
    o.lobbyProperties = {"WinCoins"};
    o.playerTtlMs = 5000;
    o.emptyRoomTtlMs = 60000;
    return o;
}

// The lobby's way into a room: join random by fee, create when none fits.
void joinOrCreate(Peer& p, std::int32_t fee) {
    p.recorder.joinRandomFailed = [&p, fee] { p.client->createRoom(duelOptions(fee)); };
    ASSERT_TRUE(p.client->joinRandom({{"WinCoins", fee}}, 2));
    ASSERT_TRUE(runUntil({&p}, [&] { return p.client->inRoom() || p.recorder.count("createFailed") > 0; }));
    ASSERT_TRUE(p.client->inRoom());
}

using zvtest::loopback::freePort;

class RoomClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_mainThread = std::this_thread::get_id();
        auto started = server.start(0);
        ASSERT_TRUE(started) << started.message();
        url = loopbackRoomAddress(server.port());
    }

    void connect(Peer& p) {
        ASSERT_TRUE(p.client->connect());
        ASSERT_TRUE(
            runUntil({&p}, [&] { return p.client->state() == nexo::ClientState::ConnectedToMaster; }));
    }

    // a creates the room for the fee (and is its master client), b joins it.
    void pair(Peer& a, Peer& b, std::int32_t fee = 100) {
        connect(a);
        connect(b);
        joinOrCreate(a, fee);
        joinOrCreate(b, fee);
        ASSERT_TRUE(
            runUntil({&a, &b}, [&] { return a.client->memberCount() == 2 && b.client->memberCount() == 2; }));
    }

    nexo::server::EmbeddedServer server;
    std::string url;
};

const nexo::Member& memberNamed(const RoomClient& c, const std::string& nickname) {
    for (const auto& m : c.currentRoom()->members)
        if (m.nickname == nickname)
            return m;
    throw std::runtime_error("no member " + nickname);
}

} // namespace

// ---- matchmaking and notifications ----------------------------------------------------------
TEST_F(RoomClientTest, SameFeeMeetsInOneRoomWithMembersAndMaster) {
    Peer a(url, "Ada"), b(url, "Bob"), c(url, "Cy");
    pair(a, b, 100);
    connect(c);
    joinOrCreate(c, 500);

    EXPECT_EQ(a.recorder.count("joinRandomFailed:noMatch"), 1u);
    EXPECT_EQ(b.recorder.count("joinRandomFailed"), 0u);
    EXPECT_EQ(a.client->currentRoom()->name, b.client->currentRoom()->name);
    EXPECT_NE(c.client->currentRoom()->name, a.client->currentRoom()->name);
    EXPECT_TRUE(a.client->isMasterClient());
    EXPECT_FALSE(b.client->isMasterClient());
    ASSERT_NE(b.client->masterClient(), nullptr);
    EXPECT_EQ(b.client->masterClient()->nickname, "Ada");
    EXPECT_EQ(a.recorder.count("entered:Bob"), 1u);

    const nexo::RoomView& seen = *b.client->currentRoom();
    ASSERT_EQ(seen.members.size(), 2u);
    EXPECT_FALSE(memberNamed(*b.client, "Ada").isLocal);
    EXPECT_TRUE(memberNamed(*b.client, "Bob").isLocal);
    EXPECT_EQ(b.client->localPlayer()->nickname, "Bob");
    ASSERT_NE(nexo::findInt(seen.properties, "WinCoins"), nullptr);
    EXPECT_EQ(*nexo::findInt(seen.properties, "WinCoins"), 100);
    EXPECT_EQ(seen.maxPlayers, 2);
    EXPECT_EQ(seen.playerTtlMs, 5000);
    EXPECT_EQ(seen.emptyRoomTtlMs, 60000);
    EXPECT_EQ(c.client->memberCount(), 1);
    EXPECT_EQ(a.recorder.misplaced + b.recorder.misplaced + c.recorder.misplaced, 0);
}

// The application id and region of the settings go with the connect: games of another id or
// region make rooms of their own, those of the same pair meet.
TEST_F(RoomClientTest, OnlyGamesOfOneApplicationIdAndRegionMeet) {
    Peer a(url, "Ada", "zarvello-duel", "eu"), b(url, "Bob", "zarvello-duel", "eu");
    Peer otherRegion(url, "Cy", "zarvello-duel", "us"), otherApp(url, "Di", "another-game", "eu");
    pair(a, b, 100);
    for (Peer* p : {&otherRegion, &otherApp}) {
        connect(*p);
        joinOrCreate(*p, 100);
        EXPECT_EQ(p->recorder.count("joinRandomFailed:noMatch"), 1u);
        EXPECT_NE(p->client->currentRoom()->name, a.client->currentRoom()->name);
        EXPECT_EQ(p->client->memberCount(), 1);
    }
    EXPECT_EQ(a.client->currentRoom()->name, b.client->currentRoom()->name);
}

// Every write is told to both members, the writer included, in write order, naming every key,
// equal values too; the other member's table can be written; the writer reads its values at once.
TEST_F(RoomClientTest, PlayerWritesReachBothMembersInOrderAndEitherMayWriteEitherTable) {
    Peer a(url, "Ada"), b(url, "Bob");
    pair(a, b);
    const std::int32_t ada = a.client->localPlayer()->actor;

    ASSERT_TRUE(a.client->setPlayerProperties(ada, {{"CardAchieved", 1}, {"score", 1}}));
    EXPECT_EQ(*nexo::findInt(a.client->localPlayer()->properties, "score"), 1); // before any frame
    ASSERT_TRUE(a.client->setPlayerProperties(ada, {{"chatMessage", 1}, {"chatId", 2}}));
    ASSERT_TRUE(a.client->setPlayerProperties(ada, {{"chatMessage", 1}, {"chatId", 2}}));
    ASSERT_TRUE(a.client->setPlayerProperties(ada, {{"FlagName", std::string("fr")}}));
    const std::vector<std::string> expected = {
        "player:Ada:CardAchieved=1,score=1|CardAchieved=1,score=1",
        "player:Ada:chatMessage=1,chatId=2|chatMessage=1,chatId=2",
        "player:Ada:chatMessage=1,chatId=2|chatMessage=1,chatId=2",
        "player:Ada:FlagName=fr|FlagName=fr",
    };
    ASSERT_TRUE(runUntil({&a, &b}, [&] {
        return a.recorder.count("player:") >= expected.size() &&
               b.recorder.count("player:") >= expected.size();
    }));
    EXPECT_EQ(a.recorder.starting("player:"), expected);
    EXPECT_EQ(b.recorder.starting("player:"), expected);

    // The other member handles the claim by writing into the claimer's table.
    ASSERT_TRUE(b.client->setPlayerProperties(ada, {{"CardAchieved", 0}}));
    EXPECT_EQ(*nexo::findInt(memberNamed(*b.client, "Ada").properties, "CardAchieved"), 0);
    ASSERT_TRUE(runUntil({&a, &b}, [&] {
        return a.recorder.count("player:Ada:CardAchieved=0") == 1 &&
               b.recorder.count("player:Ada:CardAchieved=0") == 1;
    }));
    EXPECT_EQ(*nexo::findInt(a.client->localPlayer()->properties, "CardAchieved"), 0);
    EXPECT_EQ(*nexo::findInt(a.client->localPlayer()->properties, "score"), 1);

    ASSERT_TRUE(b.client->setRoomProperties({{"StartTime", 12.5f}}));
    ASSERT_TRUE(runUntil({&a, &b}, [&] {
        return a.recorder.count("room:StartTime=12.5") == 1 && b.recorder.count("room:StartTime=12.5") == 1;
    }));
    ASSERT_NE(nexo::findFloat(a.client->currentRoom()->properties, "StartTime"), nullptr);
    EXPECT_EQ(*nexo::findFloat(a.client->currentRoom()->properties, "StartTime"), 12.5f);
    EXPECT_EQ(a.recorder.misplaced + b.recorder.misplaced, 0);
}

TEST_F(RoomClientTest, WritesThatCannotBeSentAreRefusedWithoutChangingTheCopy) {
    Peer a(url, "Ada");
    EXPECT_FALSE(a.client->setRoomProperties({{"WinCoins", 1}})); // in no room
    EXPECT_EQ(a.client->currentRoom(), nullptr);
    connect(a);
    joinOrCreate(a, 100);
    EXPECT_FALSE(a.client->setPlayerProperties(999, {{"score", 1}}));         // no such actor
    EXPECT_FALSE(a.client->setRoomProperties({{std::string(5000, 'k'), 1}})); // a key too long
    EXPECT_EQ(a.client->currentRoom()->properties.size(), 1u);
}

// Both members claim the same card in the same frame, each on the condition that the card is
// still open: the service applies one claim, refuses the other (conditionFailed to its writer
// alone), and both tables end up naming the same winner. A conditional write shows in the
// writer's copy only once the service's notification comes.
TEST_F(RoomClientTest, TwoClaimsOnOneConditionInTheSameInstantStoreExactlyOne) {
    Peer a(url, "Ada"), b(url, "Bob");
    pair(a, b);
    const std::int32_t ada = a.client->localPlayer()->actor;
    const std::int32_t bob = b.client->localPlayer()->actor;
    ASSERT_TRUE(a.client->setRoomProperties({{"CardNo", 1}, {"ClaimedCard", 0}}));
    ASSERT_TRUE(runUntil({&a, &b}, [&] { return b.recorder.count("room:CardNo=1") == 1; }));
    for (std::int32_t card = 1; card <= 3; ++card) {
        if (card > 1) {
            ASSERT_TRUE(a.client->setRoomProperties({{"CardNo", card}}));
            const std::string dealt = "room:CardNo=" + std::to_string(card);
            ASSERT_TRUE(runUntil(
                {&a, &b}, [&] { return a.recorder.count(dealt) == 1 && b.recorder.count(dealt) == 1; }));
        }
        const nexo::PropertyList open{{"CardNo", card}, {"ClaimedCard", card - 1}};
        ASSERT_TRUE(a.client->setRoomProperties({{"ClaimedCard", card}, {"ClaimedBy", ada}}, open));
        ASSERT_TRUE(b.client->setRoomProperties({{"ClaimedCard", card}, {"ClaimedBy", bob}}, open));
        EXPECT_EQ(*nexo::findInt(a.client->currentRoom()->properties, "ClaimedCard"), card - 1) << card;
        const std::string claimed = "room:ClaimedCard=" + std::to_string(card) + ",";
        ASSERT_TRUE(runUntil({&a, &b}, [&] {
            return a.recorder.count(claimed) == 1 && b.recorder.count(claimed) == 1 &&
                   a.recorder.count("error:") + b.recorder.count("error:") == static_cast<std::size_t>(card);
        })) << card;
        // Give a wrongly accepted second claim time to show before counting.
        for (int i = 0; i < 20; ++i)
            a.tick(), b.tick(), std::this_thread::sleep_for(5ms);
        EXPECT_EQ(a.recorder.count(claimed), 1u) << card;
        EXPECT_EQ(b.recorder.count(claimed), 1u) << card;
        EXPECT_EQ(a.recorder.count("error:conditionFailed") + b.recorder.count("error:conditionFailed"),
                  static_cast<std::size_t>(card));
        EXPECT_EQ(a.recorder.starting(claimed), b.recorder.starting(claimed)) << card;
        EXPECT_EQ(a.client->currentRoom()->properties, b.client->currentRoom()->properties) << card;
        const std::int32_t winner = *nexo::findInt(a.client->currentRoom()->properties, "ClaimedBy");
        EXPECT_TRUE(winner == ada || winner == bob) << winner;
        EXPECT_EQ(a.recorder.starting(claimed).front(),
                  claimed.substr(0, claimed.size() - 1) + ",ClaimedBy=" + std::to_string(winner));
    }
    EXPECT_EQ(a.recorder.misplaced + b.recorder.misplaced, 0);
}

TEST_F(RoomClientTest, APlayerWhoLeavesIsToldWithItsNicknameAndMayRejoin) {
    Peer a(url, "Ada"), b(url, "Bob");
    pair(a, b);
    std::string nicknameInHandler;
    int membersInHandler = -1;
    a.recorder.onEvent = [&] {
        if (a.recorder.count("playerLeft") == 0 && a.client->memberCount() == 1) {
            nicknameInHandler = memberNamed(*a.client, "Bob").nickname; // inactive, still listed
            membersInHandler = a.client->memberCount();
        }
    };
    ASSERT_TRUE(b.client->leaveRoom(true));
    ASSERT_TRUE(runUntil(
        {&a, &b}, [&] { return a.recorder.count("playerLeft") == 1 && b.recorder.count("left") == 1; }));
    EXPECT_EQ(a.recorder.starting("playerLeft"), std::vector<std::string>{"playerLeft:Bob:inactive"});
    EXPECT_EQ(nicknameInHandler, "Bob");
    EXPECT_EQ(membersInHandler, 1);
    EXPECT_FALSE(b.client->inRoom());

    ASSERT_TRUE(b.client->rejoinRoom());
    ASSERT_TRUE(runUntil({&a, &b}, [&] { return b.client->inRoom() && a.client->memberCount() == 2; }));
    EXPECT_EQ(a.recorder.count("entered:Bob"), 2u);
    EXPECT_EQ(b.client->currentRoom()->name, a.client->currentRoom()->name);
}

// A game that lost its connection takes its seat back: the writes made while it was away reach
// its listeners in order, each with the room's tables as they were then, and afterwards the view
// holds the service's snapshot. A member the game held from the join is still that member.
TEST_F(RoomClientTest, ARejoinReplaysTheMissedWritesThenShowsTheServicesTables) {
    Peer a(url, "Ada"), b(url, "Bob");
    pair(a, b);
    const std::int32_t ada = a.client->localPlayer()->actor;
    b.client->disconnect();
    ASSERT_TRUE(runUntil({&a, &b}, [&] {
        return b.client->state() == nexo::ClientState::Disconnected && a.recorder.count("playerLeft") == 1;
    }));
    ASSERT_TRUE(a.client->setRoomProperties({{"CardId", 1}}));
    ASSERT_TRUE(a.client->setRoomProperties({{"CardId", 2}}));
    ASSERT_TRUE(a.client->setPlayerProperties(ada, {{"score", 3}}));

    std::vector<std::int32_t> cardIdsSeen;
    const nexo::Member* heldAda = nullptr;
    b.recorder.onEvent = [&] {
        const nexo::RoomView* room = b.client->currentRoom();
        if (!room)
            return;
        if (!heldAda)
            heldAda = room->member(ada);
        if (const std::int32_t* id = nexo::findInt(room->properties, "CardId"))
            cardIdsSeen.push_back(*id);
    };
    const auto before = b.recorder.count("room:");
    ASSERT_TRUE(b.client->reconnectAndRejoin());
    ASSERT_TRUE(runUntil({&a, &b}, [&] {
        return b.client->inRoom() && b.recorder.count("room:") == before + 2 &&
               b.recorder.count("player:Ada:score=3") == 1;
    }));
    // "CardId" as each handler read it: the joined event (the old copy has none yet), the two
    // room writes, then the player write.
    EXPECT_EQ(cardIdsSeen, (std::vector<std::int32_t>{1, 2, 2}));
    const nexo::Member& adaNow = memberNamed(*b.client, "Ada");
    EXPECT_EQ(heldAda, &adaNow);
    EXPECT_EQ(*nexo::findInt(adaNow.properties, "score"), 3);
    EXPECT_EQ(*nexo::findInt(b.client->currentRoom()->properties, "CardId"), 2);
    EXPECT_EQ(b.client->memberCount(), 2);
    EXPECT_EQ(a.recorder.misplaced + b.recorder.misplaced, 0);
}

// ---- frame delivery -------------------------------------------------------------------------
// Nothing reaches a listener between frames, however long the event has been waiting.
TEST_F(RoomClientTest, EventsArriveOnlyInsideTheEnginesFrame) {
    Peer a(url, "Ada"), b(url, "Bob");
    pair(a, b);
    const std::int32_t ada = a.client->localPlayer()->actor;
    const auto before = a.recorder.lines.size();
    ASSERT_TRUE(a.client->setPlayerProperties(ada, {{"emoteMessage", 1}, {"emoteId", 3}}));
    // Only b runs frames: by the time b has its notification, a's is at least as far along.
    ASSERT_TRUE(runUntil({&b}, [&] { return b.recorder.count("player:Ada:emoteMessage=1") == 1; }));
    // Gives a wrong implementation (delivery from the I/O thread) time to show itself; a right
    // one passes however long this takes.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(a.recorder.lines.size(), before);
    ASSERT_TRUE(runUntil({&a}, [&] { return a.recorder.count("player:Ada:emoteMessage=1") == 1; }));
    EXPECT_EQ(a.recorder.misplaced + b.recorder.misplaced, 0);
}

// ---- scenes ---------------------------------------------------------------------------------
// The master loads the duel for the room and writes right after: on both games the write reaches
// the duel scene's component, never the lobby's.
TEST_F(RoomClientTest, MasterLoadsTheDuelAndTheNextWriteReachesTheNewScenesComponents) {
    Peer a(url, "Ada"), b(url, "Bob");
    pair(a, b);
    a.client->loadScene(duelScene);
    ASSERT_TRUE(a.client->setRoomProperties({{"CardId", 7}}));
    ASSERT_TRUE(runUntil({&a, &b}, [&] {
        return a.recorder.count("room:CardId=7") == 1 && b.recorder.count("room:CardId=7") == 1;
    }));
    for (Peer* p : {&a, &b}) {
        SCOPED_TRACE(p->client->nickname());
        EXPECT_EQ(p->engine->scenes().active()->name(), duelScene);
        EXPECT_EQ(p->client->currentRoom()->scene, duelScene);
        const auto& j = p->journal;
        auto at = [&](const std::string& line) { return std::find(j.begin(), j.end(), line) - j.begin(); };
        EXPECT_EQ(std::count(j.begin(), j.end(), "lobby.room:CardId=7"), 0);
        ASSERT_EQ(std::count(j.begin(), j.end(), "duel.room:CardId=7"), 1);
        EXPECT_LT(at("duel.enable"), at("duel.room:CardId=7"));
    }
    EXPECT_EQ(a.recorder.misplaced + b.recorder.misplaced, 0);
}

TEST_F(RoomClientTest, WithoutSceneSynchronisationTheOtherMemberStays) {
    Peer a(url, "Ada"), b(url, "Bob");
    b.client->setAutomaticallySyncScene(false);
    EXPECT_FALSE(b.client->automaticallySyncScene());
    pair(a, b);
    a.client->loadScene(duelScene);
    ASSERT_TRUE(a.client->setRoomProperties({{"CardId", 3}}));
    ASSERT_TRUE(runUntil({&a, &b}, [&] {
        return a.recorder.count("room:CardId=3") == 1 && b.recorder.count("room:CardId=3") == 1;
    }));
    EXPECT_EQ(a.engine->scenes().active()->name(), duelScene);
    EXPECT_EQ(b.engine->scenes().active()->name(), lobbyScene);
    EXPECT_EQ(std::count(b.journal.begin(), b.journal.end(), "lobby.room:CardId=3"), 1);
}

// A scene the game does not have must not hold events for ever.
TEST_F(RoomClientTest, AnUnknownSceneReleasesTheHeldEvents) {
    Peer a(url, "Ada");
    connect(a);
    joinOrCreate(a, 100);
    a.client->loadScene("NoSuchScene");
    ASSERT_TRUE(a.client->setRoomProperties({{"CardId", 1}}));
    ASSERT_TRUE(runUntil({&a}, [&] { return a.recorder.count("room:CardId=1") == 1; }));
    EXPECT_EQ(a.engine->scenes().active()->name(), lobbyScene);
}

// ---- listeners ------------------------------------------------------------------------------
namespace {
class Counting : public nexo::ClientListener {
  public:
    explicit Counting(int& calls, std::function<void()> action = nullptr)
        : m_calls(calls), m_action(std::move(action)) {}
    void onPlayerPropertiesChanged(const nexo::Member&, const nexo::PropertyList&) override {
        ++m_calls;
        if (m_action)
            m_action();
    }
    ScopedConnection subscription;

  private:
    int& m_calls;
    std::function<void()> m_action;
};
} // namespace

TEST_F(RoomClientTest, ADestroyedListenerIsNeverCalled) {
    Peer a(url, "Ada");
    connect(a);
    joinOrCreate(a, 100);
    int firstCalls = 0, destroyedEarly = 0, destroyedInDispatch = 0;
    auto early = std::make_unique<Counting>(destroyedEarly);
    early->subscription = a.client->addListener(*early);
    std::unique_ptr<Counting> victim;
    // The first listener destroys the second while the same event is being delivered.
    Counting first(firstCalls, [&] { victim.reset(); });
    first.subscription = a.client->addListener(first);
    victim = std::make_unique<Counting>(destroyedInDispatch);
    victim->subscription = a.client->addListener(*victim);
    early.reset();

    ASSERT_TRUE(a.client->setPlayerProperties(a.client->localPlayer()->actor, {{"scored", 0}}));
    ASSERT_TRUE(runUntil({&a}, [&] { return a.recorder.count("player:Ada:scored=0") == 1; }));
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(destroyedEarly, 0);
    EXPECT_EQ(destroyedInDispatch, 0);
}

// ---- lifetimes ------------------------------------------------------------------------------
TEST_F(RoomClientTest, TheEngineMayGoFirstAndTheClientStillAnswers) {
    Peer a(url, "Ada");
    connect(a);
    joinOrCreate(a, 100);
    EXPECT_TRUE(a.client->isAttached());
    a.engine.reset();
    EXPECT_FALSE(a.client->isAttached());
    EXPECT_TRUE(a.client->inRoom());
    EXPECT_TRUE(a.client->setRoomProperties({{"CardId", 2}}));
    a.client->loadScene(duelScene); // no engine to load it in: ignored
    a.client.reset();
}

TEST_F(RoomClientTest, TheClientMayGoFirstAndEarlierSceneHooksStillRun) {
    Peer a(url, "Ada");
    int loaded = 0, unloading = 0;
    // Hooks installed before and after the client's: the chain must keep both working.
    a.engine->scenes().onSceneLoaded = [&, previous = a.engine->scenes().onSceneLoaded](const Scene& s) {
        if (previous)
            previous(s);
        ++loaded;
    };
    auto b = std::make_unique<Engine>();
    std::vector<std::string> journal;
    addScenes(*b, journal);
    b->scenes().onSceneUnloading = [&] { ++unloading; };
    b->scenes().onSceneLoaded = [&](const Scene&) { ++loaded; };
    b->start();
    auto client = std::make_unique<NexoRoomClient>(*b, NexoRoomSettings{url});
    EXPECT_EQ(roomClient(*b), client.get());
    client.reset();
    EXPECT_EQ(roomClient(*b), nullptr);
    ASSERT_TRUE(b->scenes().load(duelScene));
    b->tick(frame);
    EXPECT_EQ(b->scenes().active()->name(), duelScene);
    EXPECT_EQ(unloading, 2); // at start() and at the load
    EXPECT_EQ(loaded, 2);
    ASSERT_TRUE(a.engine->scenes().load(duelScene));
    a.tick();
    EXPECT_EQ(loaded, 3);
}

// ---- embedded default -----------------------------------------------------------------------
TEST(RoomServiceLauncher, StartsAServiceWhenNoneAnswersAndReusesOneThatDoes) {
    g_mainThread = std::this_thread::get_id();
    const std::uint16_t port = freePort();
    const std::string expectedUrl = loopbackRoomAddress(port);
    EXPECT_FALSE(probeLoopback(port, 300));

    const auto mark = platform::log().mark();
    RoomServiceLauncher first;
    EXPECT_EQ(first.resolve("", port), expectedUrl);
    EXPECT_TRUE(first.isEmbedded());
    EXPECT_EQ(first.embeddedPort(), port);
    EXPECT_TRUE(probeLoopback(port, 300));

    RoomServiceLauncher second; // a second game on the same machine
    EXPECT_EQ(second.resolve("", port), expectedUrl);
    EXPECT_FALSE(second.isEmbedded());

    RoomServiceLauncher configured;
    EXPECT_EQ(configured.resolve("ws://example.invalid:1/", port), "ws://example.invalid:1/");
    EXPECT_FALSE(configured.isEmbedded());

    std::string logged;
    for (const auto& line : platform::log().linesSince(mark))
        logged += line + "\n";
    EXPECT_NE(logged.find("started one inside this process on " + expectedUrl), std::string::npos) << logged;
    EXPECT_NE(logged.find("found one on " + expectedUrl), std::string::npos) << logged;

    // The second game really plays on the first one's service.
    Peer p(second.resolve("", port), "Ada");
    ASSERT_TRUE(p.client->connect());
    ASSERT_TRUE(runUntil({&p}, [&] { return p.client->state() == nexo::ClientState::ConnectedToMaster; }));
    p.client->disconnect();
    ASSERT_TRUE(runUntil({&p}, [&] { return p.client->state() == nexo::ClientState::Disconnected; }));

    first.stop();
    EXPECT_FALSE(first.isEmbedded());
    EXPECT_FALSE(probeLoopback(port, 300));
}

TEST(RoomServiceLauncher, PortZeroStartsOnAFreePort) {
    RoomServiceLauncher launcher;
    const std::string address = launcher.resolve("", 0);
    ASSERT_TRUE(launcher.isEmbedded());
    EXPECT_NE(launcher.embeddedPort(), 0);
    EXPECT_EQ(address, loopbackRoomAddress(launcher.embeddedPort()));
}
