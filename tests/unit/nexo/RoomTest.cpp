// Room and Directory logic without any network: peers are in-memory recorders and time is given.
#include <gtest/gtest.h>

#include "nexo/protocol/Codec.h"
#include "nexo/protocol/Limits.h"
#include "nexo/server/Directory.h"
#include "nexo/server/Metrics.h"
#include "nexo/server/Room.h"

using namespace nexo;
using namespace nexo::server;
using namespace std::chrono_literals;

namespace {

class FakePeer : public Peer {
  public:
    explicit FakePeer(std::uint64_t id) : m_id(id) {}
    std::uint64_t peerId() const override { return m_id; }
    void send(OutFramePtr frame) override {
        auto decoded = decodeEvents(frame->bytes);
        ASSERT_TRUE(decoded.ok());
        for (auto& e : decoded.value())
            events.push_back(std::move(e));
    }
    void detached(const void*) override { ++detachCount; }
    template <typename E> std::vector<E> all() const {
        std::vector<E> out;
        for (const auto& e : events)
            if (auto* x = std::get_if<E>(&e))
                out.push_back(*x);
        return out;
    }
    std::vector<Event> events;
    int detachCount = 0;

  private:
    std::uint64_t m_id;
};

// A directory room: the fixture creates it through the directory, as the server does.
class RoomFixture : public ::testing::Test {
  protected:
    Room& makeRoom(std::int32_t playerTtlMs, std::int32_t emptyTtlMs, std::int32_t maxPlayers = 2) {
        options.maxPlayers = maxPlayers;
        options.properties = {{"WinCoins", 100}};
        options.lobbyProperties = {"WinCoins"};
        options.playerTtlMs = playerTtlMs;
        options.emptyRoomTtlMs = emptyTtlMs;
        auto claim = directory.claimOrCreate("v", options, [&](const std::string& name) {
            room = std::make_unique<Room>(name, options, t0, directory, metrics);
            return std::shared_ptr<RoomHost>();
        });
        return *room;
    }
    std::shared_ptr<FakePeer> join(const std::string& nick, bool creator = false) {
        auto p = std::make_shared<FakePeer>(++nextId);
        room->admit(p, {nick, nick}, 1, creator, t0);
        return p;
    }
    std::int32_t actorOf(const FakePeer& p) { return p.all<JoinedEvent>().back().actor; }

    RoomOptions options;
    Directory directory;
    Metrics metrics;
    std::unique_ptr<Room> room;
    Clock::time_point t0 = Clock::now();
    std::uint64_t nextId = 0;
};

} // namespace

TEST_F(RoomFixture, MasterMovesToLowestActiveMemberAndBack) {
    makeRoom(5000, 60000, 3);
    auto a = join("A", true), b = join("B"), c = join("C");
    EXPECT_EQ(a->all<JoinedEvent>()[0].masterActor, actorOf(*a));
    room->connectionLost(a->peerId(), t0);
    ASSERT_FALSE(c->all<MasterChangedEvent>().empty());
    EXPECT_EQ(c->all<MasterChangedEvent>().back().actor, actorOf(*b));
    room->leave(b, 2, false, t0);
    EXPECT_EQ(c->all<MasterChangedEvent>().back().actor, actorOf(*c));
    room->leave(c, 3, true, t0);
    // Nobody active: no master, until a member comes back.
    auto secret = a->all<JoinedEvent>()[0].secret;
    auto a2 = std::make_shared<FakePeer>(99);
    room->rejoin(a2, RejoinRequest{4, room->name(), actorOf(*a), secret}, t0 + 1s);
    ASSERT_EQ(a2->all<JoinedEvent>().size(), 1u);
    EXPECT_EQ(a2->all<JoinedEvent>()[0].masterActor, actorOf(*a));
}

TEST_F(RoomFixture, RejoinNeedsTheSecretAndTheTimeToLive) {
    makeRoom(1000, 60000);
    auto a = join("A", true), b = join("B");
    const auto joinedB = b->all<JoinedEvent>()[0];
    room->connectionLost(b->peerId(), t0);
    struct Case {
        const char* name;
        std::string secret;
        std::int32_t actor;
        Clock::duration after;
        bool accepted;
    };
    const Case cases[] = {
        {"wrong secret", "nope", joinedB.actor, 10ms, false},
        {"wrong actor", joinedB.secret, 77, 10ms, false},
        {"active actor", a->all<JoinedEvent>()[0].secret, actorOf(*a), 10ms, false},
        {"right seat", joinedB.secret, joinedB.actor, 10ms, true},
    };
    for (const Case& c : cases) {
        auto p = std::make_shared<FakePeer>(100 + nextId++);
        room->rejoin(p, RejoinRequest{5, room->name(), c.actor, c.secret}, t0 + c.after);
        EXPECT_EQ(p->all<JoinedEvent>().size(), c.accepted ? 1u : 0u) << c.name;
        if (!c.accepted) {
            ASSERT_EQ(p->all<ErrorEvent>().size(), 1u) << c.name;
            EXPECT_EQ(p->all<ErrorEvent>()[0].code, ErrorCode::RejoinRefused) << c.name;
        }
    }
}

TEST_F(RoomFixture, InactiveSeatExpiresThenEmptyRoomEnds) {
    makeRoom(1000, 2000);
    auto a = join("A", true), b = join("B");
    room->connectionLost(b->peerId(), t0);
    EXPECT_EQ(room->nextDeadline(), t0 + 1000ms);
    room->expire(t0 + 999ms);
    EXPECT_TRUE(a->all<PlayerLeftEvent>().back().becameInactive);
    room->expire(t0 + 1000ms);
    EXPECT_FALSE(a->all<PlayerLeftEvent>().back().becameInactive);
    room->leave(a, 1, false, t0 + 1500ms);
    EXPECT_EQ(room->nextDeadline(), t0 + 3500ms);
    room->expire(t0 + 3499ms);
    EXPECT_FALSE(room->isFinished());
    EXPECT_EQ(directory.roomCount(), 1u);
    room->expire(t0 + 3500ms);
    EXPECT_TRUE(room->isFinished());
    EXPECT_EQ(directory.roomCount(), 0u);
    EXPECT_EQ(metrics.rooms.load(), 0);
}

// All members inactive and no empty-room time-to-live: the next deadline is the first seat's end,
// never the (already past) moment the room became empty, which would spin the room's timer.
TEST_F(RoomFixture, DeadlineOfARoomOfInactiveMembersIsTheirTimeToLive) {
    makeRoom(5000, 0);
    auto a = join("A", true), b = join("B");
    room->connectionLost(a->peerId(), t0);
    room->connectionLost(b->peerId(), t0 + 100ms);
    ASSERT_TRUE(room->nextDeadline().has_value());
    EXPECT_EQ(*room->nextDeadline(), t0 + 5000ms);
    room->expire(t0 + 5000ms);
    EXPECT_EQ(*room->nextDeadline(), t0 + 5100ms);
    room->expire(t0 + 5100ms);
    EXPECT_TRUE(room->isFinished());
    EXPECT_FALSE(room->nextDeadline().has_value());
}

TEST_F(RoomFixture, MissedEventsAreKeptInOrderAndBounded) {
    makeRoom(5000, 60000);
    auto a = join("A", true), b = join("B");
    const auto joinedB = b->all<JoinedEvent>()[0];
    room->connectionLost(b->peerId(), t0);
    for (int i = 0; i < 3; ++i)
        room->setPlayerProperties(a, actorOf(*a), {{"CardId", i}}, t0);
    auto back = std::make_shared<FakePeer>(50);
    room->rejoin(back, RejoinRequest{6, room->name(), joinedB.actor, joinedB.secret}, t0 + 1s);
    ASSERT_EQ(back->all<JoinedEvent>().size(), 1u);
    EXPECT_EQ(back->all<JoinedEvent>()[0].missed, 3);
    auto notes = back->all<PlayerPropertiesEvent>();
    ASSERT_EQ(notes.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::get<std::int32_t>(notes[i].properties[0].second), i);
    // Past the bound the rejoin gets the snapshot alone.
    room->connectionLost(back->peerId(), t0 + 2s);
    for (std::size_t i = 0; i < limits::backlogMessages + 1; ++i)
        room->setRoomProperties(a, {{"n", static_cast<std::int32_t>(i)}}, t0);
    auto again = std::make_shared<FakePeer>(51);
    room->rejoin(again, RejoinRequest{7, room->name(), joinedB.actor, joinedB.secret}, t0 + 3s);
    ASSERT_EQ(again->all<JoinedEvent>().size(), 1u);
    EXPECT_EQ(again->all<JoinedEvent>()[0].missed, 0);
    EXPECT_TRUE(again->all<RoomPropertiesEvent>().empty());
    EXPECT_EQ(std::get<std::int32_t>(again->all<JoinedEvent>()[0].properties.at("n")),
              static_cast<std::int32_t>(limits::backlogMessages));
}

TEST_F(RoomFixture, WritesFromNonMembersAndPastTableLimitsAreRefused) {
    makeRoom(5000, 60000);
    auto a = join("A", true), b = join("B");
    auto stranger = std::make_shared<FakePeer>(77);
    room->setRoomProperties(stranger, {{"x", 1}}, t0);
    ASSERT_EQ(stranger->all<ErrorEvent>().size(), 1u);
    EXPECT_EQ(stranger->all<ErrorEvent>()[0].code, ErrorCode::NotMember);
    room->connectionLost(b->peerId(), t0);
    room->setPlayerProperties(b, actorOf(*a), {{"x", 1}}, t0); // an inactive member writes
    EXPECT_EQ(b->all<ErrorEvent>().back().code, ErrorCode::NotMember);
    // Too many keys in one table: the write that would overflow is refused whole.
    for (std::size_t i = 0; i < limits::maxKeysPerTable - 1; ++i)
        room->setRoomProperties(a, {{std::string("k").append(std::to_string(i)), 1}}, t0);
    room->setRoomProperties(a, {{"last", 1}, {"overflow", 2}}, t0);
    EXPECT_EQ(a->all<ErrorEvent>().back().code, ErrorCode::TooLarge);
    EXPECT_TRUE(a->all<RoomPropertiesEvent>().back().properties[0].first != "last");
    EXPECT_TRUE(b->all<RoomPropertiesEvent>().empty()) << "an inactive member is sent nothing";
}

TEST(Directory, SeatsAreNeverOverbookedAndCreateJoinsAWaitingTwin) {
    Directory directory;
    RoomOptions o;
    o.maxPlayers = 2;
    o.properties = {{"WinCoins", 100}};
    o.lobbyProperties = {"WinCoins"};
    int made = 0;
    auto make = [&](const std::string&) {
        ++made;
        return std::shared_ptr<RoomHost>();
    };
    auto first = directory.claimOrCreate("v", o, make);
    EXPECT_TRUE(first.isNew);
    auto twin = directory.claimOrCreate("v", o, make); // both failed join random: they still meet
    EXPECT_FALSE(twin.isNew);
    EXPECT_EQ(twin.name, first.name);
    EXPECT_TRUE(directory.claimRandom("v", {{"WinCoins", 100}}, 2).name.empty()) << "room is full";
    auto other = directory.claimOrCreate("other-version", o, make);
    EXPECT_TRUE(other.isNew) << "app versions never meet";
    directory.releaseSeat(first.name);
    EXPECT_EQ(directory.claimRandom("v", {{"WinCoins", 100}}, 2).name, first.name);
    EXPECT_TRUE(directory.claimRandom("v", {{"WinCoins", 200}}, 2).name.empty());
    EXPECT_TRUE(directory.claimRandom("v", {{"WinCoins", 100.0f}}, 2).name.empty()) << "types must match";
    directory.update(first.name, false, false, {});
    directory.releaseSeat(first.name);
    EXPECT_TRUE(directory.claimRandom("v", {{"WinCoins", 100}}, 2).name.empty())
        << "closed rooms are not offered";
    EXPECT_EQ(made, 2);
}
