// Room and Directory logic without any network: peers are in-memory recorders and time is given.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "nexo/protocol/Codec.h"
#include "nexo/protocol/Limits.h"
#include "nexo/server/Directory.h"
#include "nexo/server/Identity.h"
#include "nexo/server/Metrics.h"
#include "nexo/server/Room.h"

using namespace nexo;
using namespace nexo::server;
using namespace std::chrono_literals;

namespace {

// Records what a room sends to one member by decoding each frame back into events. The tests
// therefore check the encoded form as a real client would read it, not the objects the room built.
class FakePeer : public Peer {
  public:
    explicit FakePeer(std::uint64_t id) : m_id(id) {}
    std::uint64_t peerId() const override { return m_id; }
    void send(OutFramePtr frame) override {
        auto decoded = decodeEvents(frame->bytes);
        // A fatal assertion in a void method returns from that method only: the test itself runs
        // on, marked as failed, with none of this frame's events recorded. One frame may decode to
        // several events, which are kept in frame order.
        ASSERT_TRUE(decoded.ok());
        for (auto& e : decoded.value())
            events.push_back(std::move(e));
    }
    void detached(const void*) override { ++detachCount; }
    // Filters the recorded events by type and returns copies in arrival order. The result is a
    // snapshot: after another call on the room, all() has to be called again to see what that call
    // sent.
    template <typename E> std::vector<E> all() const {
        std::vector<E> out;
        for (const auto& e : events)
            if (auto* x = std::get_if<E>(&e))
                out.push_back(*x);
        return out;
    }
    // Nothing clears this list, so counts are totals since the peer was made. Tests that look at a
    // single write take the size before it and compare afterwards.
    std::vector<Event> events;
    int detachCount = 0;

  private:
    std::uint64_t m_id;
};

// A member that reads and forgets: what it was sent costs nothing after the call.
class DiscardingPeer : public Peer {
  public:
    explicit DiscardingPeer(std::uint64_t id) : m_id(id) {}
    std::uint64_t peerId() const override { return m_id; }
    void send(OutFramePtr) override {}
    void detached(const void*) override {}

  private:
    std::uint64_t m_id;
};

// What the process holds on its heap, as the allocator counts it (chunk headers and rounding
// included).
std::size_t heapInUse() {
    const auto m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// A directory room: the fixture creates it through the directory, as the server does.
class RoomFixture : public ::testing::Test {
  protected:
    // Sets the shared options, then lets the directory decide on the name and call the factory,
    // which stores the new Room in the fixture. If the directory answered with a room it already
    // lists, the factory would not run and `room` would keep its former value. A test that calls
    // this in a loop must therefore set alwaysNew or finish the earlier room first.
    Room& makeRoom(std::int32_t playerTtlMs, std::int32_t emptyTtlMs, std::int32_t maxPlayers = 2) {
        options.maxPlayers = maxPlayers;
        options.properties = {{"WinCoins", 100}};
        options.lobbyProperties = {"WinCoins"};
        options.playerTtlMs = playerTtlMs;
        options.emptyRoomTtlMs = emptyTtlMs;
        auto claim =
            directory.claimOrCreate("v", options, 0, [&](const std::string& name, const RoomOptions& o) {
                // The room is built from the options the directory passes in, not from the
                // fixture's own, because the directory may have changed them, for example by
                // cutting the empty-room time-to-live.
                room = std::make_unique<Room>(name, o, t0, directory, metrics);
                // The directory gets a null host, since the tests own the Room through `room` and
                // call it directly.
                return std::shared_ptr<RoomHost>();
            });
        return *room;
    }
    // Peer ids count up from 1, and the nickname doubles as the user id. A member who joined as
    // "B" must therefore come back with the identity {"B", "B"}.
    std::shared_ptr<FakePeer> join(const std::string& nick, bool creator = false) {
        auto p = std::make_shared<FakePeer>(++nextId);
        room->admit(p, {nick, nick}, 1, creator, t0);
        return p;
    }
    // Reads the actor number from the latest JoinedEvent. The peer must have been admitted before,
    // because back() on an empty vector is undefined.
    std::int32_t actorOf(const FakePeer& p) { return p.all<JoinedEvent>().back().actor; }

    RoomOptions options;
    Directory directory;
    Metrics metrics;
    // Declared after the directory and the metrics it is built with, so it is destroyed before
    // them. Keep that order, since a room updates both.
    std::unique_ptr<Room> room;
    // Fixed once per test. Every later moment is written as an offset from it and handed to the
    // room, so time-to-live tests need no sleeping and hit their boundaries to the millisecond.
    Clock::time_point t0 = Clock::now();
    std::uint64_t nextId = 0;
};

} // namespace

// Follows the master role as A, B and C stop being active in turn: A, then B, then C, then nobody,
// and A again when it returns.
TEST_F(RoomFixture, MasterMovesToLowestActiveMemberAndBack) {
    makeRoom(5000, 60000, 3);
    auto a = join("A", true), b = join("B"), c = join("C");
    EXPECT_EQ(a->all<JoinedEvent>()[0].masterActor, actorOf(*a));
    // A's seat lasts another 5000 ms, so A is still a member, but an inactive one cannot be
    // master. The role goes to B, the lowest actor still active.
    room->connectionLost(a->peerId(), t0);
    ASSERT_FALSE(c->all<MasterChangedEvent>().empty());
    EXPECT_EQ(c->all<MasterChangedEvent>().back().actor, actorOf(*b));
    room->leave(b, 2, false, t0);
    EXPECT_EQ(c->all<MasterChangedEvent>().back().actor, actorOf(*c));
    room->leave(c, 3, true, t0);
    // Nobody active: no master, until a member comes back.
    auto secret = a->all<JoinedEvent>()[0].secret;
    auto a2 = std::make_shared<FakePeer>(99);
    // The new connection has a different peer id, 99. The seat is found by actor number and proved
    // by secret and user id, so the peer id does not matter. One second is well inside the 5000 ms
    // time-to-live.
    room->rejoin(a2, {"A", "A"}, RejoinRequest{4, room->name(), actorOf(*a), secret}, t0 + 1s);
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
        MemberIdentity who;
        Clock::duration after;
        bool accepted;
    };
    // B's seat was taken with the verified flag left at its default. The identity with the same
    // user id but the flag set to true is refused, so the flag is part of who owns a seat, along
    // with the id.
    const MemberIdentity userA{"A", "A"}, userB{"B", "B"};
    // The accepted case has to stay last. The refusals before it must leave the seat and its
    // secret usable, while a successful rejoin makes the seat active, and an active seat refuses
    // any further rejoin, as the third case shows.
    const Case cases[] = {
        {"wrong secret", "nope", joinedB.actor, userB, 10ms, false},
        {"wrong actor", joinedB.secret, 77, userB, 10ms, false},
        {"active actor", a->all<JoinedEvent>()[0].secret, actorOf(*a), userA, 10ms, false},
        // Another member that learnt B's secret still is not B.
        {"another user id", joinedB.secret, joinedB.actor, userA, 10ms, false},
        {"same id, not verified", joinedB.secret, joinedB.actor, MemberIdentity{"B", "B", true}, 10ms, false},
        {"right seat", joinedB.secret, joinedB.actor, userB, 10ms, true},
    };
    for (const Case& c : cases) {
        // Ids from 100 up keep these connections apart from the ones join() made, which start at
        // 1.
        auto p = std::make_shared<FakePeer>(100 + nextId++);
        room->rejoin(p, c.who, RejoinRequest{5, room->name(), c.actor, c.secret}, t0 + c.after);
        EXPECT_EQ(p->all<JoinedEvent>().size(), c.accepted ? 1u : 0u) << c.name;
        if (!c.accepted) {
            ASSERT_EQ(p->all<ErrorEvent>().size(), 1u) << c.name;
            EXPECT_EQ(p->all<ErrorEvent>()[0].code, ErrorCode::RejoinRefused) << c.name;
        }
    }
}

// Timeline in milliseconds: B drops at 0 and its seat ends at 1000; A leaves at 1500 and the empty
// room ends at 1500 + 2000 = 3500. Each end is tried 1 ms early and then exactly on time, so a
// deadline counts as reached at its own instant.
TEST_F(RoomFixture, InactiveSeatExpiresThenEmptyRoomEnds) {
    makeRoom(1000, 2000);
    // B matters for the second half too: a room that only its creator entered could get a shorter
    // life once empty.
    auto a = join("A", true), b = join("B");
    room->connectionLost(b->peerId(), t0);
    EXPECT_EQ(room->nextDeadline(), t0 + 1000ms);
    room->expire(t0 + 999ms);
    // This is still the event from the lost connection, as expiring at 999 ms sent nothing newer.
    // At 1000 ms a second PlayerLeftEvent follows with the flag false, which tells A that the seat
    // is gone for good.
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
    // The two seats end separately, 100 ms apart, because each time-to-live runs from that
    // member's own drop. With an empty-room time of 0 the room ends together with the second seat.
    EXPECT_EQ(*room->nextDeadline(), t0 + 5100ms);
    room->expire(t0 + 5100ms);
    EXPECT_TRUE(room->isFinished());
    // A finished room has no deadline at all, so a timer driven by this value has nothing left to
    // wait for.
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
    room->rejoin(back, {"B", "B"}, RejoinRequest{6, room->name(), joinedB.actor, joinedB.secret}, t0 + 1s);
    ASSERT_EQ(back->all<JoinedEvent>().size(), 1u);
    // The count comes in the JoinedEvent, and the replayed events follow as ordinary
    // PlayerPropertiesEvents, so a client needs no special path for them.
    EXPECT_EQ(back->all<JoinedEvent>()[0].missed, 3);
    auto notes = back->all<PlayerPropertiesEvent>();
    ASSERT_EQ(notes.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::get<std::int32_t>(notes[i].properties[0].second), i);
    // Past the bound the rejoin gets the snapshot alone.
    room->connectionLost(back->peerId(), t0 + 2s);
    // One write more than the bound, so the oldest missed event no longer fits. If the bound were
    // 4, this would write n = 0 to 4; the room then replays nothing rather than a list with a gap,
    // and the snapshot shows n = 4.
    for (std::size_t i = 0; i < limits::backlogMessages + 1; ++i)
        room->setRoomProperties(a, {{"n", static_cast<std::int32_t>(i)}}, t0);
    auto again = std::make_shared<FakePeer>(51);
    // Actor number and secret are those of B's first join: they stay valid through a rejoin and a
    // second drop.
    room->rejoin(again, {"B", "B"}, RejoinRequest{7, room->name(), joinedB.actor, joinedB.secret}, t0 + 3s);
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
    // The refusal goes back to the peer that tried to write, even though it holds no seat in the
    // room.
    room->setRoomProperties(stranger, {{"x", 1}}, t0);
    ASSERT_EQ(stranger->all<ErrorEvent>().size(), 1u);
    EXPECT_EQ(stranger->all<ErrorEvent>()[0].code, ErrorCode::NotMember);
    room->connectionLost(b->peerId(), t0);
    // b is the same peer object that was admitted earlier. Having been a member is not enough:
    // once the connection is reported lost, a write through it is treated like a stranger's.
    room->setPlayerProperties(b, actorOf(*a), {{"x", 1}}, t0); // an inactive member writes
    EXPECT_EQ(b->all<ErrorEvent>().back().code, ErrorCode::NotMember);
    // Too many keys in one table: the write that would overflow is refused whole.
    for (std::size_t i = 0; i < limits::maxKeysPerTable - 1; ++i)
        room->setRoomProperties(a, {{std::string("k").append(std::to_string(i)), 1}}, t0);
    room->setRoomProperties(a, {{"last", 1}, {"overflow", 2}}, t0);
    EXPECT_EQ(a->all<ErrorEvent>().back().code, ErrorCode::TooLarge);
    // A refused write notifies nobody, so the newest notification must still be one from the loop
    // above.
    EXPECT_TRUE(a->all<RoomPropertiesEvent>().back().properties[0].first != "last");
    EXPECT_TRUE(b->all<RoomPropertiesEvent>().empty()) << "an inactive member is sent nothing";
}

// Follows one room of two seats through the directory alone. A create or a successful claim takes
// a seat at once, before anybody is admitted, which is what prevents two players from being sent
// to the same last seat.
TEST(Directory, SeatsAreNeverOverbookedAndCreateJoinsAWaitingTwin) {
    Directory directory;
    RoomOptions o;
    o.maxPlayers = 2;
    o.properties = {{"WinCoins", 100}};
    o.lobbyProperties = {"WinCoins"};
    int made = 0;
    auto make = [&](const std::string&, const RoomOptions&) {
        ++made;
        return std::shared_ptr<RoomHost>();
    };
    auto first = directory.claimOrCreate("v", o, 0, make);
    EXPECT_TRUE(first.isNew);
    // Same version and same options as a room with a free seat, so the create takes seat 2 of 2
    // there and the factory is not called.
    auto twin = directory.claimOrCreate("v", o, 0, make); // both failed join random: they still meet
    EXPECT_FALSE(twin.isNew);
    EXPECT_EQ(twin.name, first.name);
    EXPECT_TRUE(directory.claimRandom("v", {{"WinCoins", 100}}, 2).name.empty()) << "room is full";
    auto other = directory.claimOrCreate("other-version", o, 0, make);
    EXPECT_TRUE(other.isNew) << "app versions never meet";
    directory.releaseSeat(first.name);
    EXPECT_EQ(directory.claimRandom("v", {{"WinCoins", 100}}, 2).name, first.name);
    EXPECT_TRUE(directory.claimRandom("v", {{"WinCoins", 200}}, 2).name.empty());
    EXPECT_TRUE(directory.claimRandom("v", {{"WinCoins", 100.0f}}, 2).name.empty()) << "types must match";
    directory.update(first.name, false, false, {});
    // Frees a seat on purpose, so that a full room cannot be the reason why the next claim finds
    // nothing.
    directory.releaseSeat(first.name);
    EXPECT_TRUE(directory.claimRandom("v", {{"WinCoins", 100}}, 2).name.empty())
        << "closed rooms are not offered";
    // Only `first` and `other` were built; the twin and the random claims reused what was there.
    EXPECT_EQ(made, 2);
}

// A copy of the process (fork) holds a copy of any generator the process keeps: if secrets came
// from such a state, parent and child would hand out the same next secret. Drawn from the kernel
// for each seat, they differ.
TEST_F(RoomFixture, SecretsAreDrawnFromTheSystemForEachSeat) {
    makeRoom(5000, 60000, 3);
    auto a = join("A", true);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // The fork comes after A has been admitted, so any generator set up by the first secret would
    // already exist in both processes, in the same state.
    const pid_t child = ::fork();
    // The child admits B in its own copy of the room and sends the secret back through the pipe.
    // It must end with _exit: a normal return would carry on with the test run in a second process
    // and print results twice.
    if (child == 0) {
        auto b = join("B");
        const std::string secret = b->all<JoinedEvent>().at(0).secret;
        (void)!::write(pipeEnds[1], secret.data(), secret.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    auto b = join("B");
    const std::string mine = b->all<JoinedEvent>().at(0).secret;
    // Must be longer than a secret. A copy cut short would differ from `mine` however the secrets
    // were made, and the comparison would prove nothing.
    char buffer[128] = {0};
    // The parent has closed its write end, so if the child died before writing, or fork failed,
    // read returns 0 instead of blocking for ever, and the next assertion stops the test.
    const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
    ::close(pipeEnds[0]);
    ::waitpid(child, nullptr, 0);
    ASSERT_GT(n, 0);
    EXPECT_NE(std::string(buffer, static_cast<std::size_t>(n)), mine);
    // 32 characters make 128 bits when each one carries four bits.
    EXPECT_GE(mine.size(), 32u) << "128 bits at least";
    EXPECT_NE(a->all<JoinedEvent>().at(0).secret, mine);
}

// A rejoin that names the last event its client received gets every later event sent to it, also
// those sent before the server noticed the drop; without it, what followed the drop (as before).
TEST_F(RoomFixture, RejoinReplaysEverythingAfterTheLastEventTheClientReceived) {
    makeRoom(5000, 60000);
    auto a = join("A", true), b = join("B");
    const auto joinedB = b->all<JoinedEvent>()[0];
    for (int i = 1; i <= 4; ++i)
        room->setPlayerProperties(a, actorOf(*a), {{"CardId", i}}, t0);
    const auto sentToB = b->all<PlayerPropertiesEvent>();
    ASSERT_EQ(sentToB.size(), 4u);
    // B's connection had died after it read the first write; the server notices it only now.
    const std::int64_t readByB = sentToB[0].seq;
    room->connectionLost(b->peerId(), t0);
    room->setPlayerProperties(a, actorOf(*a), {{"CardId", 5}}, t0);
    struct Case {
        const char* name;
        std::optional<std::int64_t> last;
        std::vector<int> replayed;
    };
    // The case without a last seq must run first. Every case ends with a new drop, and "after the
    // drop" would then mean after that later one, which no write follows. The cases with a seq do
    // not depend on when the drop was noticed.
    const Case cases[] = {
        {"no last seq: after the drop", std::nullopt, {5}},
        {"after the first write", readByB, {2, 3, 4, 5}},
        {"before the seat existed", 0, {1, 2, 3, 4, 5}},
        {"past the latest event", 1 << 30, {}},
    };
    for (const Case& c : cases) {
        auto back = std::make_shared<FakePeer>(200 + nextId++);
        RejoinRequest request{6, room->name(), joinedB.actor, joinedB.secret, c.last};
        room->rejoin(back, {"B", "B"}, request, t0 + 1s);
        ASSERT_EQ(back->all<JoinedEvent>().size(), 1u) << c.name;
        // Must equal the number of card writes exactly, so B's own comings and goings in earlier
        // cases do not count as events it missed.
        EXPECT_EQ(back->all<JoinedEvent>()[0].missed, static_cast<std::int32_t>(c.replayed.size())) << c.name;
        std::vector<int> cards;
        // Starting at 0 with a strict comparison demands that every seq is positive and that none
        // is repeated.
        std::int64_t previous = 0;
        for (const auto& e : back->all<PlayerPropertiesEvent>()) {
            cards.push_back(std::get<std::int32_t>(e.properties[0].second));
            EXPECT_GT(e.seq, previous) << c.name << ": in order";
            previous = e.seq;
        }
        EXPECT_EQ(cards, c.replayed) << c.name;
        // The snapshot's seq is never behind the last replayed event, so a client that stores it
        // as its last seq will not ask for the same events again.
        EXPECT_GE(back->all<JoinedEvent>()[0].seq, previous) << c.name << ": the snapshot holds them all";
        // Makes the seat inactive again for the next case, as a rejoin to an active seat is
        // refused.
        room->connectionLost(back->peerId(), t0 + 1s);
    }
}

TEST_F(RoomFixture, ReplayIsBoundedInBytesAsInEvents) {
    makeRoom(5000, 60000);
    auto a = join("A", true), b = join("B");
    const auto joinedB = b->all<JoinedEvent>()[0];
    room->connectionLost(b->peerId(), t0);
    // Big writes: the byte bound is reached long before the count bound.
    const std::string big(1000, 'x');
    for (int i = 0; i < 300; ++i)
        room->setRoomProperties(a, {{"blob", big + std::to_string(i)}}, t0);
    auto back = std::make_shared<FakePeer>(60);
    // Last seq 0 asks for everything since the seat began. The early writes have been dropped for
    // size, so the room cannot serve the request in full and sends no events, only the final table
    // with the value of write 299.
    room->rejoin(back, {"B", "B"}, RejoinRequest{7, room->name(), joinedB.actor, joinedB.secret, 0}, t0 + 1s);
    ASSERT_EQ(back->all<JoinedEvent>().size(), 1u);
    EXPECT_EQ(back->all<JoinedEvent>()[0].missed, 0) << "the snapshot alone";
    EXPECT_TRUE(back->all<RoomPropertiesEvent>().empty());
    EXPECT_EQ(std::get<std::string>(back->all<JoinedEvent>()[0].properties.at("blob")), big + "299");
}

// The history's byte bound is what it holds on the heap, not the sum of its encoded frames: with
// small events the frames' blocks and bookkeeping are most of it, with big ones the slack of
// their buffers. Filled far past both bounds, a room's history grows the heap by at most its bound.
TEST_F(RoomFixture, TheHistoryHoldsNoMoreMemoryThanItsBound) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own accounts";
#endif
    struct Case {
        const char* name;
        PropertyList write; // written again and again: the table stays as it is
    };
    PropertyList big;
    // Seven values just under the longest allowed string make one large event that still fits in a
    // property table.
    for (int i = 0; i < 7; ++i)
        big.emplace_back("k" + std::to_string(i), std::string(limits::maxStringValueBytes - 8, 'x'));
    const Case cases[] = {
        {"tiny events", {{"n", 1}}},
        {"small events", {{"s", std::string(200, 's')}}},
        {"7 KiB events", big},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a room of its own. `room` is reset at the end of a case, so if the
        // directory offered an earlier entry instead of calling the factory, makeRoom would
        // dereference a null pointer.
        options.alwaysNew = true;
        makeRoom(5000, 60000);
        // A FakePeer would keep a decoded copy of every event, and the measurement would count the
        // recorder's memory as the room's.
        auto a = std::make_shared<DiscardingPeer>(++nextId), b = std::make_shared<DiscardingPeer>(++nextId);
        room->admit(a, {"A", "A"}, 1, true, t0);
        room->admit(b, {"B", "B"}, 1, false, t0);
        // The first write creates the table entry before the heap is read, so that the later
        // growth comes from the history and not from the table.
        room->setRoomProperties(a, c.write, t0);
        const std::size_t before = heapInUse();
        // All writes carry the time t0, so none of them ages out of the replay window. Only the
        // history's own bounds can keep the memory down here.
        for (std::size_t i = 0; i < 3 * limits::backlogMessages; ++i)
            room->setRoomProperties(a, c.write, t0);
        const std::size_t after = heapInUse();
        // The sizes are unsigned, so a plain subtraction would wrap if the heap had shrunk. With
        // before = 500 and after = 400 this gives 400 - 400 = 0.
        EXPECT_LE(after - std::min(after, before), limits::backlogBytes)
            << (after - before) / 1024 << " KiB held by the history";
        room.reset();
    }
}

// The flag reaches clients on two paths, both checked here: the member list a newcomer gets on
// joining, which includes the newcomer, and the PlayerEnteredEvent sent to those already inside.
TEST_F(RoomFixture, MembersSayWhetherTheyWereVerified) {
    makeRoom(5000, 60000);
    auto guest = std::make_shared<FakePeer>(1);
    room->admit(guest, {"Ada", "guest:Ada", false}, 1, true, t0);
    auto verified = std::make_shared<FakePeer>(2);
    room->admit(verified, {"Bob", "fb-42", true}, 1, false, t0);
    const auto members = verified->all<JoinedEvent>().at(0).members;
    ASSERT_EQ(members.size(), 2u);
    EXPECT_FALSE(members[0].isVerified);
    EXPECT_TRUE(members[1].isVerified);
    ASSERT_EQ(guest->all<PlayerEnteredEvent>().size(), 1u);
    EXPECT_TRUE(guest->all<PlayerEnteredEvent>()[0].member.isVerified);
}

// The identity worked out from a connect request is only a claim. A guest's id always gets the
// "guest:" prefix, so a guest who asks for "fb-42" becomes "guest:fb-42" and cannot match the
// social user "fb-42".
TEST(Identity, GuestsAndVerifiedUsersLiveInSeparateIdSpaces) {
    struct Case {
        const char* name;
        ConnectRequest request;
        std::string userId;
    };
    const Case cases[] = {
        {"guest by nickname", {"v", "Ada", "", AuthType::Guest, {}}, "guest:Ada"},
        {"guest claiming a social id", {"v", "Ada", "fb-42", AuthType::Guest, {}}, "guest:fb-42"},
        {"social login", {"v", "Bob", "fb-42", AuthType::Facebook, {}}, "fb-42"},
    };
    for (const Case& c : cases) {
        const MemberIdentity who = requestedIdentity(c.request);
        EXPECT_EQ(who.userId, c.userId) << c.name;
        EXPECT_FALSE(who.isVerified) << c.name << ": only the token check verifies";
    }
    EXPECT_TRUE(isSocialUserIdAllowed("fb-42"));
    // The other half of the separation: a social id that begins like a guest id would land in the
    // guests' space, so it is turned down, as is an empty one.
    EXPECT_FALSE(isSocialUserIdAllowed("guest:Ada")) << "the guest space is not the social network's";
    EXPECT_FALSE(isSocialUserIdAllowed(""));
}

// A listed key the room did not have when it was created still counts once it is written.
TEST(Directory, ListedKeyWrittenAfterCreateMatches) {
    Directory directory;
    RoomOptions o;
    // Only the key is listed; there is no value yet. The room must pass its later write on to the
    // directory for the second claim below to succeed, while the first, failed claim takes no
    // seat.
    o.lobbyProperties = {"mode"};
    std::unique_ptr<Room> room;
    Metrics metrics;
    const auto t0 = Clock::now();
    auto claim = directory.claimOrCreate("v", o, 0, [&](const std::string& name, const RoomOptions& options) {
        room = std::make_unique<Room>(name, options, t0, directory, metrics);
        return std::shared_ptr<RoomHost>();
    });
    auto creator = std::make_shared<FakePeer>(1);
    room->admit(creator, {"A", "A"}, 1, true, t0);
    EXPECT_TRUE(directory.claimRandom("v", {{"mode", std::string("duel")}}, 2).name.empty());
    room->setRoomProperties(creator, {{"mode", std::string("duel")}}, t0);
    EXPECT_EQ(directory.claimRandom("v", {{"mode", std::string("duel")}}, 2).name, claim.name);
}

// Matchmaking looks rooms up by their listed values: the oldest room that holds every expected
// pair wins, with the maximum given or any, and full, closed or hidden rooms are never offered.
TEST(Directory, JoinRandomFindsTheOldestRoomHoldingEveryExpectedPair) {
    Directory directory;
    auto make = [](const std::string&, const RoomOptions&) { return std::shared_ptr<RoomHost>(); };
    // Every create also takes the creator's seat. The test starts with 1 of 3 seats taken in duel3
    // and 1 of 2 in both duel2 and coins. alwaysNew keeps duel2 from simply joining duel3 or
    // another waiting room.
    auto create = [&](PropertyList props, std::vector<std::string> lobby, std::int32_t max) {
        RoomOptions o;
        o.maxPlayers = max;
        o.properties = std::move(props);
        o.lobbyProperties = std::move(lobby);
        o.alwaysNew = true;
        return directory.claimOrCreate("v", o, 0, make).name;
    };
    const std::string duel3 =
        create({{"mode", std::string("duel")}, {"WinCoins", 100}}, {"mode", "WinCoins"}, 3);
    const std::string duel2 =
        create({{"mode", std::string("duel")}, {"WinCoins", 100}}, {"mode", "WinCoins"}, 2);
    const std::string coins = create({{"WinCoins", 100}, {"x", 1}}, {"WinCoins"}, 2); // x is not listed
    struct Case {
        const char* name;
        PropertyList expected;
        std::int32_t max;
        std::string room;
    };
    // A maximum of 0 means any. "Oldest" goes by creation, not by when a room last had a free
    // seat: duel2 becomes full and is freed twice before "nothing expected", yet it still comes
    // before coins.
    const Case cases[] = {
        {"subset, any maximum: the oldest", {{"WinCoins", 100}}, 0, duel3},
        {"subset, maximum 2", {{"WinCoins", 100}}, 2, duel2},
        {"every listed pair", {{"WinCoins", 100}, {"mode", std::string("duel")}}, 2, duel2},
        {"nothing expected", {}, 2, duel2},
        {"an unlisted key", {{"x", 1}}, 0, ""},
        {"another value", {{"WinCoins", 200}}, 0, ""},
        {"another type", {{"WinCoins", 100.0f}}, 0, ""},
        {"another maximum", {{"WinCoins", 100}}, 4, ""},
    };
    for (const Case& c : cases) {
        auto claim = directory.claimRandom("v", c.expected, c.max);
        EXPECT_EQ(claim.name, c.room) << c.name;
        if (!claim.name.empty())
            directory.releaseSeat(claim.name);
    }
    // Full rooms and closed rooms drop out of the index; a freed seat brings the room back.
    EXPECT_EQ(directory.claimRandom("v", {{"WinCoins", 100}}, 2).name, duel2);
    EXPECT_EQ(directory.claimRandom("v", {{"WinCoins", 100}}, 2).name, coins);
    EXPECT_TRUE(directory.claimRandom("v", {{"WinCoins", 100}}, 2).name.empty());
    directory.update(duel3, false, true, {{"mode", std::string("duel")}, {"WinCoins", 100}});
    EXPECT_TRUE(directory.claimRandom("v", {{"WinCoins", 100}}, 0).name.empty());
    directory.releaseSeat(coins);
    EXPECT_EQ(directory.claimRandom("v", {{"WinCoins", 100}}, 0).name, coins);
}

// Creator 7 makes two rooms and is refused a third while the node still has space (2 of 3).
// Creator 8 then fills the node, so creator 9 is refused without having any room of its own.
TEST(Directory, RoomsAreCappedPerNodeAndPerCreator) {
    DirectoryLimits limits;
    limits.maxRooms = 3;
    limits.maxRoomsPerCreator = 2;
    limits.maxEmptyRoomTtlMs = 60000;
    Directory directory(limits);
    std::int32_t madeTtl = -1;
    auto make = [&](const std::string&, const RoomOptions& o) {
        madeTtl = o.emptyRoomTtlMs;
        return std::shared_ptr<RoomHost>();
    };
    RoomOptions o;
    o.alwaysNew = true;
    // Here `limits::` still means the namespace, although a local variable has the same name: the
    // lookup of a name before `::` ignores variables.
    o.emptyRoomTtlMs = limits::maxTtlMs;
    auto first = directory.claimOrCreate("v", o, 7, make);
    EXPECT_FALSE(first.refusal);
    EXPECT_EQ(madeTtl, 60000) << "a longer empty-room time-to-live is cut to the node's";
    EXPECT_FALSE(directory.claimOrCreate("v", o, 7, make).refusal);
    auto third = directory.claimOrCreate("v", o, 7, make);
    ASSERT_TRUE(third.refusal);
    EXPECT_EQ(third.refusal->code, ErrorCode::RoomLimit) << "the creator's own cap";
    EXPECT_FALSE(directory.claimOrCreate("v", o, 8, make).refusal);
    auto fourth = directory.claimOrCreate("v", o, 9, make);
    ASSERT_TRUE(fourth.refusal);
    EXPECT_EQ(fourth.refusal->code, ErrorCode::RoomLimit) << "the node's cap";
    // A room gone frees its place in both counts.
    directory.releaseSeat(first.name);
    // removeIfEmpty works only once no seat is taken, so the seat the create claimed has to be
    // released first. Afterwards creator 7 is at 1 of 2 and the node at 2 of 3, and one more
    // create fits both.
    ASSERT_TRUE(directory.removeIfEmpty(first.name));
    EXPECT_FALSE(directory.claimOrCreate("v", o, 7, make).refusal);
    EXPECT_EQ(directory.roomCount(), 3u);
}

// The table limit holds for the properties a create brings, as for writes.
TEST(Directory, CreateWithATableOverItsLimitIsRefused) {
    Directory directory;
    int made = 0;
    auto make = [&](const std::string&, const RoomOptions&) {
        ++made;
        return std::shared_ptr<RoomHost>();
    };
    RoomOptions o;
    // Each entry takes 2 bytes of key and 1000 of value. Nine make 9018 bytes, over the 8192
    // allowed; eight make 8016.
    for (int i = 0; i < 9; ++i)
        o.properties.emplace_back(std::string("k").append(std::to_string(i)), std::string(1000, 'x'));
    auto claim = directory.claimOrCreate("v", o, 1, make);
    ASSERT_TRUE(claim.refusal);
    EXPECT_EQ(claim.refusal->code, ErrorCode::TooLarge);
    o.properties.pop_back();
    EXPECT_FALSE(directory.claimOrCreate("v", o, 1, make).refusal) << "8 x 1002 bytes fit in 8 KiB";
    // The refused create never reached the factory: the table is checked before a room is built.
    EXPECT_EQ(made, 1);
}

// Events older than the replay window (twice the idle timeout: by then a dead connection has been
// noticed) are let go while no inactive member may lack them, so a busy room holds seconds of
// history, not its whole bound; what an inactive member may still lack is kept however old.
TEST_F(RoomFixture, ReplayWindowLetsOldEventsGoUnlessAnInactiveMemberNeedsThem) {
    makeRoom(60000, 60000, 3);
    const auto window = std::chrono::milliseconds(directory.limits().replayWindowMs);
    auto a = join("A", true), b = join("B"), c = join("C");
    const auto joinedB = b->all<JoinedEvent>()[0], joinedC = c->all<JoinedEvent>()[0];
    auto write = [&](int card, Clock::time_point at) {
        room->setPlayerProperties(a, actorOf(*a), {{"CardId", card}}, at);
    };
    write(1, t0);
    const std::int64_t first = b->all<PlayerPropertiesEvent>()[0].seq;
    // C's drop is noticed when write 1 is older than the window: from write 2 on, all is kept for C.
    room->connectionLost(c->peerId(), t0 + window + 1s);
    // At 3 * window this write is older than the window by itself. It is still there only because
    // C has been inactive since just before it was made.
    write(2, t0 + window + 1s);
    write(3, t0 + 3 * window);
    room->connectionLost(b->peerId(), t0 + 3 * window);
    struct Case {
        const char* name;
        // A reference on purpose: the loop tells B's seat from C's by comparing addresses with
        // joinedB, which would fail on a copy.
        const JoinedEvent& seat;
        std::optional<std::int64_t> last;
        std::vector<int> replayed;
        bool snapshotOnly;
    };
    // C comes last because its absence is what holds write 2 in the history for B's cases. In the
    // first case write 1 is gone, so B gets the snapshot alone and not writes 2 and 3, which would
    // hide the gap.
    const Case cases[] = {
        {"B asks for what the window let go", joinedB, first - 1, {}, true},
        {"B asks for what followed", joinedB, first, {2, 3}, false},
        {"C, without a last seq: kept past the window", joinedC, std::nullopt, {2, 3}, false},
    };
    for (const Case& k : cases) {
        auto back = std::make_shared<FakePeer>(300 + nextId++);
        const std::string nick = &k.seat == &joinedB ? "B" : "C";
        room->rejoin(back, {nick, nick}, RejoinRequest{8, room->name(), k.seat.actor, k.seat.secret, k.last},
                     t0 + 3 * window);
        ASSERT_EQ(back->all<JoinedEvent>().size(), 1u) << k.name;
        // Only zero or not zero is compared, since the count may also include events other than
        // card writes.
        EXPECT_EQ(back->all<JoinedEvent>()[0].missed == 0, k.snapshotOnly) << k.name;
        std::vector<int> cards;
        for (const auto& e : back->all<PlayerPropertiesEvent>())
            cards.push_back(std::get<std::int32_t>(e.properties[0].second));
        EXPECT_EQ(cards, k.replayed) << k.name;
        room->connectionLost(back->peerId(), t0 + 3 * window);
    }
}

TEST_F(RoomFixture, AConditionalWriteAppliesOnlyWhileEveryExpectedValueHolds) {
    makeRoom(5000, 60000);
    auto a = join("A", true), b = join("B");
    room->setRoomProperties(a, {{"CardNo", 4}, {"ClaimedCard", 3}, {"Tag", std::string("x")}}, t0);
    struct Case {
        const char* name;
        PropertyList expected;
        bool applies;
    };
    const Case cases[] = {
        {"all hold", {{"CardNo", 4}, {"ClaimedCard", 3}}, true},
        {"a string holds", {{"Tag", std::string("x")}}, true},
        {"one differs", {{"CardNo", 4}, {"ClaimedCard", 2}}, false},
        {"same number, other type", {{"CardNo", 4.0f}}, false},
        {"string against int", {{"CardNo", std::string("4")}}, false},
        {"absent key", {{"NoSuchKey", 0}}, false},
    };
    // The number serves both as request id and as the value written. Each case has its own, so
    // "Written" shows which write took effect last: after the two that apply it stays at 102,
    // which no later case expects.
    std::int32_t rid = 100;
    for (const Case& c : cases) {
        const auto notifiedA = a->all<RoomPropertiesEvent>().size();
        const auto notifiedB = b->all<RoomPropertiesEvent>().size();
        const auto errorsA = a->all<ErrorEvent>().size();
        ++rid;
        room->setRoomProperties(a, {{"Written", rid}}, t0, c.expected, rid);
        // Points into the room's own table, or is null when the key is absent, hence the null
        // check before each comparison. It is looked up afresh after every write.
        const Value* written = findValue(room->roomProperties(), "Written");
        if (c.applies) {
            ASSERT_TRUE(written && *written == Value(rid)) << c.name;
            ASSERT_EQ(b->all<RoomPropertiesEvent>().size(), notifiedB + 1) << c.name;
            EXPECT_EQ(b->all<RoomPropertiesEvent>().back().properties, (PropertyList{{"Written", rid}}))
                << c.name;
            EXPECT_EQ(a->all<RoomPropertiesEvent>().size(), notifiedA + 1) << c.name;
            EXPECT_EQ(a->all<ErrorEvent>().size(), errorsA) << c.name;
        } else {
            // A refused write leaves the table alone and notifies nobody. Only the writer hears of
            // it, through one error carrying its request id. Values match by type as well as
            // number, and an absent key does not pass for 0.
            EXPECT_FALSE(written && *written == Value(rid)) << c.name;
            EXPECT_EQ(a->all<RoomPropertiesEvent>().size(), notifiedA) << c.name;
            EXPECT_EQ(b->all<RoomPropertiesEvent>().size(), notifiedB) << c.name;
            EXPECT_TRUE(b->all<ErrorEvent>().empty()) << c.name;
            ASSERT_EQ(a->all<ErrorEvent>().size(), errorsA + 1) << c.name;
            EXPECT_EQ(a->all<ErrorEvent>().back().code, ErrorCode::ConditionFailed) << c.name;
            EXPECT_EQ(a->all<ErrorEvent>().back().requestId, rid) << c.name;
        }
    }
}

TEST_F(RoomFixture, OfTwoWritersRacingOnOneConditionExactlyOneApplies) {
    makeRoom(5000, 60000, 3);
    auto a = join("A", true), b = join("B"), c = join("C");
    const std::int32_t actorA = actorOf(*a), actorB = actorOf(*b);
    room->setRoomProperties(a, {{"CardNo", 1}, {"ClaimedCard", 0}}, t0);
    for (std::int32_t card = 1; card <= 6; ++card) {
        if (card > 1)
            room->setRoomProperties(a, {{"CardNo", card}}, t0);
        // Card 3 as an example: both writers expect CardNo 3 and ClaimedCard 2. The first write
        // sets ClaimedCard to 3, so the second one's expectation of 2 no longer holds and it is
        // refused.
        const PropertyList condition{{"CardNo", card}, {"ClaimedCard", card - 1}};
        // Both claims reach the room in one turn of its loop; the first one in the room's order
        // (alternating here) must win and the other must change nothing.
        auto& first = card % 2 ? a : b;
        auto& second = card % 2 ? b : a;
        // Counted after the CardNo write above, so that the one extra event C may see is the
        // winning claim.
        const auto seenByC = c->all<RoomPropertiesEvent>().size();
        room->setRoomProperties(first, {{"ClaimedCard", card}, {"ClaimedBy", actorOf(*first)}}, t0, condition,
                                card);
        room->setRoomProperties(second, {{"ClaimedCard", card}, {"ClaimedBy", actorOf(*second)}}, t0,
                                condition, card);
        EXPECT_EQ(*findInt(room->roomProperties(), "ClaimedBy"), card % 2 ? actorA : actorB) << card;
        EXPECT_EQ(c->all<RoomPropertiesEvent>().size(), seenByC + 1) << card;
        EXPECT_EQ(second->all<ErrorEvent>().back().code, ErrorCode::ConditionFailed) << card;
        EXPECT_EQ(second->all<ErrorEvent>().back().requestId, card) << card;
    }
    // One refusal for each of the six cards, and none for a winner or for the plain writes.
    EXPECT_EQ(a->all<ErrorEvent>().size() + b->all<ErrorEvent>().size(), 6u);
}

// An empty room that nobody but its creator ever entered lives the node's short time-to-live for
// abandoned rooms (5 s by default), not its own emptyTtl; once someone else entered, the room's
// own emptyTtl holds.
TEST_F(RoomFixture, AnEmptyRoomOnlyItsCreatorEnteredLivesAShortTime) {
    struct Case {
        const char* what;
        bool otherEnters;
        std::int32_t emptyTtlMs;
        std::int32_t livesMs;
    };
    // With the creator alone, the shorter of the two times applies: 60000 is cut to 5000, while
    // 2000 stays. In the last case B has already left again before the creator goes; having
    // entered once is enough.
    const Case cases[] = {
        {"left alone by its creator", false, 60000, 5000},
        {"its own emptyTtl is shorter", false, 2000, 2000},
        {"someone else entered", true, 60000, 60000},
    };
    for (const auto& c : cases) {
        // A player time-to-live of 0 keeps no seat for those who leave, so the room is empty from
        // the creator's leave at t0. Each pass finishes its room, which takes it out of the
        // directory before the next one is made.
        makeRoom(0, c.emptyTtlMs);
        auto creator = join("A", true);
        if (c.otherEnters) {
            auto other = join("B");
            room->leave(other, 2, false, t0);
        }
        room->leave(creator, 3, false, t0);
        const auto deadline = room->nextDeadline();
        ASSERT_TRUE(deadline) << c.what;
        EXPECT_EQ(*deadline - t0, std::chrono::milliseconds(c.livesMs)) << c.what;
        room->expire(*deadline - std::chrono::milliseconds(1));
        EXPECT_FALSE(room->isFinished()) << c.what;
        room->expire(*deadline);
        EXPECT_TRUE(room->isFinished()) << c.what;
    }
}
