// Room rules: the hooks a script gets, what it may write, the sandbox's limits and the keys only the
// rules may write, on rooms made as the server makes them (the directory) with in-memory peers.
#include "tests/unit/nexo/RulesFixture.h"

using namespace nexo;
using namespace nexo::server;
using namespace nexo::server::testing;
using namespace std::chrono_literals;

// ---- hooks ----------------------------------------------------------------------------------

TEST_F(RulesFixture, CreateJoinAndLeaveHooksSeeTheRoomAndWriteAsTheRules) {
    // The script's local log outlives each call, and every note rewrites the whole of Log. The
    // final value is therefore the full order of hook calls, not just the last one.
    load(R"(
        owned = {room = {"Log"}}
        local log = {}
        local function note(s) log[#log + 1] = s; room.set{Log = table.concat(log, ",")} end
        function on_create() note("create:" .. tostring(room.get("Stake"))) end
        function on_join(m, rejoin) note("join:" .. m.actor .. ":" .. m.user .. ":" .. tostring(rejoin)) end
        function on_leave(actor, inactive) note("leave:" .. actor .. ":" .. tostring(inactive)) end
    )");
    makeRoom({{"Stake", 100}});
    EXPECT_EQ(*valueIn(room->roomProperties(), "Log"), Value(std::string("create:100")))
        << "the create hook's write is the table the first member finds";
    auto a = join("a");
    auto b = join("b");
    EXPECT_EQ(a->all<JoinedEvent>()[0].rules, std::optional<std::string>("t"));
    const std::int32_t actorB = actorOf(*b);
    // One departure runs on_leave twice: first with inactive true when the connection drops and
    // the seat is kept, then with false when expire() gives the seat up.
    room->connectionLost(b->peerId(), t0 + 1s);
    room->expire(t0 + 10s); // past the seat's time-to-live: gone for good
    EXPECT_EQ(*valueIn(room->roomProperties(), "Log"),
              Value(std::string(
                  "create:100,join:1:guest:a:false,join:2:guest:b:false,leave:2:true,leave:2:false")));
    // Each hook's write reached the members in the room, as writer 0, after the event that caused it.
    const auto seen = ruleWrites(*a);
    // The four are a's own join, b's join, b going inactive and b gone. The create write came
    // before any member was in the room, so a got no event for it.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(a->events.size(), 1 + 1 /*b entered*/ + 4 /*rules*/ + 1 /*b inactive*/ + 1 /*b gone*/)
        << "no other event";
    (void)actorB;
}

// What the hook returns decides the write's fate: nothing or true lets it through as sent, false
// refuses it with an optional reason, and a table takes the place of the member's properties. An
// empty table thus swallows the write without an error to the writer.
TEST_F(RulesFixture, WriteHookSeesChangesOrRefusesAWriteWithAReason) {
    load(R"(
        function on_write(writer, target, props)
            if props.Bad then return false, "no bad keys here" end
            if props.Double then return {Double = props.Double * 2, By = writer} end
            if props.Drop then return {} end
            if props.Player then return target == writer end
        end
    )");
    makeRoom();
    auto a = join("a");
    auto b = join("b");
    const std::int32_t actorA = actorOf(*a);
    struct Case {
        const char* name;
        PropertyList write;
        std::optional<ErrorCode> refusal;
        PropertyList notified; // what b receives; empty: nothing
    };
    // In the changed case 21 becomes 42 and By is the writer's actor number. The expected list has
    // By before Double, although the script's table names Double first.
    const Case cases[] = {
        {"as it is",
         {{"Plain", 1}, {"Other", std::string("x")}},
         {},
         {{"Plain", 1}, {"Other", std::string("x")}}},
        {"refused", {{"Bad", 1}, {"Plain", 2}}, ErrorCode::RuleRefused, {}},
        {"changed", {{"Double", 21}}, {}, {{"By", actorA}, {"Double", 42}}},
        {"swallowed", {{"Drop", 1}}, {}, {}},
    };
    for (const auto& c : cases) {
        // Both peers keep their events from one case to the next, so each case is judged by how
        // far the counts moved and not by their totals.
        const auto before = b->all<RoomPropertiesEvent>().size();
        const auto errors = a->all<ErrorEvent>().size();
        room->setRoomProperties(a, c.write, t0, {}, 7);
        if (c.refusal) {
            ASSERT_EQ(a->all<ErrorEvent>().size(), errors + 1) << c.name;
            EXPECT_EQ(a->all<ErrorEvent>().back().code, *c.refusal) << c.name;
            EXPECT_EQ(a->all<ErrorEvent>().back().message, "no bad keys here") << c.name;
            // The refusal carries the request id passed with the write, which lets a client tell
            // which of its requests was turned down.
            EXPECT_EQ(a->all<ErrorEvent>().back().requestId, 7) << c.name;
        } else {
            EXPECT_EQ(a->all<ErrorEvent>().size(), errors) << c.name;
        }
        const auto now = b->all<RoomPropertiesEvent>();
        if (c.notified.empty()) {
            EXPECT_EQ(now.size(), before) << c.name;
        } else {
            ASSERT_EQ(now.size(), before + 1) << c.name;
            EXPECT_EQ(now.back().properties, c.notified) << c.name;
        }
    }
    EXPECT_EQ(valueIn(room->roomProperties(), "Bad"), nullptr) << "a refused write changes nothing";
    EXPECT_EQ(valueIn(room->roomProperties(), "Drop"), nullptr);
    // Player tables go through the same hook, with the target.
    room->setPlayerProperties(a, actorA, {{"Player", 1}}, t0);
    // Here target is b and writer is a, so target == writer is false and the hook refuses. It
    // gives no reason this time, and the code is still RuleRefused.
    room->setPlayerProperties(a, actorOf(*b), {{"Player", 1}}, t0);
    EXPECT_EQ(a->errors().back(), ErrorCode::RuleRefused);
    EXPECT_EQ(b->all<PlayerPropertiesEvent>().size(), 1u) << "only the write to its own table";
}

TEST_F(RulesFixture, TimerClockAndRandomComeFromTheServer) {
    // The range checks are Lua asserts inside on_timer. If one failed, the hook would stop before
    // room.set, so the single rule write expected further down also vouches for every draw.
    load(R"(
        owned = {room = {"Fired", "Draw"}}
        function on_create() room.timer(2) end
        function on_timer()
            local draws = {}
            for i = 1, 50 do
                local d = math.random(6)
                assert(d >= 1 and d <= 6)
                draws[d] = true
            end
            local a, b = room.random(3, 4), math.random()
            assert(a == 3 or a == 4)
            assert(b >= 0 and b < 1)
            room.set{Fired = room.now(), Draw = a}
        end
    )");
    makeRoom();
    auto a = join("a");
    ASSERT_TRUE(room->nextDeadline().has_value());
    const auto due = *room->nextDeadline();
    // room.timer(2) counts in seconds from the create. The deadline may fall less than a
    // millisecond late but never early, and the test then passes the exact due time to expire()
    // instead of assuming 2 s.
    EXPECT_GE(due, t0 + 2s);
    EXPECT_LT(due, t0 + 2s + 1ms);
    room->expire(t0 + 1s);
    EXPECT_TRUE(ruleWrites(*a).empty()) << "not yet";
    room->expire(due);
    // Fired and Draw are set in one room.set call and arrive as one event, hence one write and not
    // two.
    ASSERT_EQ(ruleWrites(*a).size(), 1u);
    const auto* fired = findFloat(room->roomProperties(), "Fired");
    ASSERT_NE(fired, nullptr);
    EXPECT_NEAR(*fired, 2.0f, 0.001f) << "room.now() is the room's clock, the events' serverTime";
    EXPECT_FALSE(room->nextDeadline().has_value()) << "a fired timer is gone unless set again";
}

TEST_F(RulesFixture, SettingsReachTheScriptAsNumbersWhereTheyReadAsNumbers) {
    // Settings are given as text. Floor is expected as the integer 1201 (1200 + 1), while a value
    // such as "fast" that doesn't read as a number stays a string.
    load(R"(
        function on_create() room.set{Floor = settings.floor_ms + 1, Mode = settings.mode} end
    )",
         {{"floor_ms", "1200"}, {"mode", "fast"}});
    makeRoom();
    EXPECT_EQ(*valueIn(room->roomProperties(), "Floor"), Value(1201));
    EXPECT_EQ(*valueIn(room->roomProperties(), "Mode"), Value(std::string("fast")));
}

// The room object exists even though on_create returned false. The refusal is delivered to whoever
// tries to enter: an error with the script's reason, one detach and no JoinedEvent.
TEST_F(RulesFixture, ACreateTheRulesRefuseAdmitsNobody) {
    load(R"(
        function on_create() if room.get("Stake") ~= 100 then return false, "stake must be 100" end end
    )");
    makeRoom({{"Stake", 5}});
    auto a = join("a");
    ASSERT_EQ(a->errors(), std::vector<ErrorCode>{ErrorCode::RuleRefused});
    EXPECT_EQ(a->all<ErrorEvent>()[0].message, "stake must be 100");
    EXPECT_EQ(a->detachCount, 1);
    EXPECT_TRUE(a->all<JoinedEvent>().empty());
    // The empty room ends as any empty room does.
    room->expire(t0 + 2s);
    EXPECT_TRUE(room->isFinished());
}

// ---- server-owned keys ------------------------------------------------------------------------

TEST_F(RulesFixture, OwnedKeysAreWrittenByTheRulesOnly) {
    // on_write here writes Winner and Score through room.set and room.set_player, the route open
    // to the rules. The same keys named directly in a member's write are turned down.
    load(R"(
        owned = {room = {"Winner"}, player = {"Score"}}
        function on_write(writer, target, props)
            if props.Claim then
                room.set{Winner = writer}
                room.set_player(writer, {Score = 1})
            end
        end
    )");
    struct Case {
        const char* name;
        bool toPlayer;
        PropertyList write;
    };
    // The second case mixes an allowed key with an owned one, and the whole write falls. It also
    // carries Claim, which would make the hook set Winner, so Winner still being absent afterwards
    // shows that the hook's own writes did not land either.
    const Case refused[] = {
        {"room key alone", false, {{"Winner", 1}}},
        {"room key among others", false, {{"Claim", 1}, {"Winner", 2}}},
        {"player key", true, {{"Score", 5}}},
    };
    makeRoom();
    auto a = join("a");
    auto b = join("b");
    for (const auto& c : refused) {
        // Counts every event b has, not only property events, so a notice of any type would fail
        // the case.
        const auto seen = b->events.size();
        if (c.toPlayer)
            room->setPlayerProperties(a, actorOf(*a), c.write, t0);
        else
            room->setRoomProperties(a, c.write, t0, {}, 3);
        EXPECT_EQ(a->errors().back(), ErrorCode::ServerOwned) << c.name;
        EXPECT_EQ(b->events.size(), seen) << c.name << ": nobody hears of it";
    }
    EXPECT_EQ(valueIn(room->roomProperties(), "Winner"), nullptr);
    // The same keys through the rules.
    room->setRoomProperties(b, {{"Claim", 1}}, t0);
    EXPECT_EQ(*valueIn(room->roomProperties(), "Winner"), Value(actorOf(*b)));
    const auto players = a->all<PlayerPropertiesEvent>();
    ASSERT_FALSE(players.empty());
    // Writer 0 marks the rules as the author. The actor is still b, whose table was changed,
    // because the Claim came from b.
    EXPECT_EQ(players.back().writer, 0);
    EXPECT_EQ(players.back().actor, actorOf(*b));
}

// A table returned from on_write stands in for the member's write, so it is held to the member's
// limits and may not hold an owned key. The code is RulesStopped and not ServerOwned, since the
// script and not the member put the key there.
TEST_F(RulesFixture, AWriteHookMayNotSlipAnOwnedKeyIntoAMembersWrite) {
    load(R"(
        owned = {room = {"Winner"}}
        function on_write(writer, target, props) return {Winner = writer} end
    )");
    makeRoom();
    auto a = join("a");
    room->setRoomProperties(a, {{"X", 1}}, t0);
    EXPECT_EQ(a->errors().back(), ErrorCode::RulesStopped);
    EXPECT_EQ(valueIn(room->roomProperties(), "Winner"), nullptr);
}

// ---- the sandbox --------------------------------------------------------------------------------

TEST_F(RulesFixture, ForbiddenLibrariesAreAbsent) {
    // Calling the absent load is a call on nil, which raises a Lua error. An error that leaves the
    // hook counts as a stop, so the member sees RulesStopped.
    load(R"(
        function on_write(writer, target, props)
            local f = load("return " .. props.Expr)
            return {Type = type(f())}
        end
    )");
    // load itself is absent, so every such write stops the hook.
    makeRoom();
    auto a = join("a");
    room->setRoomProperties(a, {{"Expr", std::string("1")}}, t0);
    EXPECT_EQ(a->errors().back(), ErrorCode::RulesStopped);

    // Each name, read from the script's own globals, is nil.
    load(R"(
        function on_write(writer, target, props)
            local names = {"io", "os", "require", "load", "loadfile", "dofile", "debug", "package",
                           "collectgarbage", "print", "warn", "coroutine"}
            local present = {}
            for _, n in ipairs(names) do if _G[n] ~= nil then present[#present + 1] = n end end
            if string.dump then present[#present + 1] = "string.dump" end
            if math.randomseed then present[#present + 1] = "math.randomseed" end
            local loaded = debug and debug.getregistry and debug.getregistry()._LOADED
            if loaded then present[#present + 1] = "_LOADED" end
            return {Present = table.concat(present, ",")}
        end
    )");
    // A second room is made so that the script just loaded judges the write. It reports the names
    // it finds instead of raising, so a failure shows which library is present.
    makeRoom();
    auto b = join("b");
    room->setRoomProperties(b, {{"Go", 1}}, t0);
    EXPECT_EQ(*valueIn(room->roomProperties(), "Present"), Value(std::string("")));
}

TEST_F(RulesFixture, ALoopOrAGrowingTableIsStoppedAndTheRoomCarriesOn) {
    // CaughtLoop is the hard one: pcall catches ordinary errors, so if the stop could be swallowed
    // there, the outer loop would start the inner one again without end. Grow keeps up to 10
    // million strings of over 64 bytes each, and Rep asks for 1 GiB in a single call; both go far
    // past the 128 KiB cap checked below.
    load(R"(
        local kept = {}
        function on_write(writer, target, props)
            if props.Loop then while true do end end
            if props.CaughtLoop then
                -- a loop that tries to catch its own stop
                while true do pcall(function() while true do end end) end
            end
            if props.Grow then
                local t = {}
                for i = 1, 1e7 do t[i] = ("x"):rep(64) .. i end
            end
            if props.Rep then local s = ("x"):rep(1 << 30) end
            if props.Fail then error("plain failure") end
        end
    )");
    makeRoom();
    auto a = join("a");
    auto b = join("b");
    const char* hostile[] = {"Loop", "CaughtLoop", "Grow", "Rep", "Fail"};
    // Raised once per hostile key and compared with the metric. The plain writes in between must
    // not count as stops, or the next comparison would be off by one.
    std::uint64_t stopped = 0;
    for (const char* key : hostile) {
        const auto seen = b->all<RoomPropertiesEvent>().size();
        room->setRoomProperties(a, {{key, 1}}, t0, {}, 11);
        ASSERT_FALSE(a->all<ErrorEvent>().empty()) << key;
        EXPECT_EQ(a->all<ErrorEvent>().back().code, ErrorCode::RulesStopped) << key;
        EXPECT_EQ(a->all<ErrorEvent>().back().requestId, 11) << key;
        EXPECT_EQ(b->all<RoomPropertiesEvent>().size(), seen) << key << ": the write is not applied";
        EXPECT_EQ(metrics.rulesStopped.load(), ++stopped) << key;
        // Measured after the stop: the memory a hook took must be back under the cap before the
        // next call runs in the same state.
        EXPECT_LE(room->roomRules()->memoryInUse(), 128u * 1024) << key;
        // The room and its rules carry on: a plain write still goes through.
        room->setRoomProperties(a, {{"Plain", 1}}, t0);
        EXPECT_EQ(b->all<RoomPropertiesEvent>().size(), seen + 1) << key;
    }
    // Index 0 is Loop and index 2 is Grow. This relies on each hostile write adding exactly one
    // error and each plain write adding none. The code is RulesStopped for both, so only the
    // message tells which limit was hit.
    EXPECT_NE(a->all<ErrorEvent>()[0].message.find("instruction budget"), std::string::npos);
    EXPECT_NE(a->all<ErrorEvent>()[2].message.find("memory cap"), std::string::npos);
}

TEST_F(RulesFixture, AScriptThatKeepsWhatItGrowsStaysWithinItsCap) {
    // kept is a global, so its strings stay reachable between calls and collecting garbage cannot
    // free them. The second and third writes start with a table that has already run into a limit.
    load(R"(
        kept = {}
        function on_write(writer, target, props)
            for i = 1, 1e7 do kept[#kept + 1] = ("k"):rep(16) .. i end
        end
    )");
    makeRoom();
    auto a = join("a");
    for (int i = 0; i < 3; ++i) {
        room->setRoomProperties(a, {{"X", i}}, t0);
        EXPECT_EQ(a->errors().back(), ErrorCode::RulesStopped) << i;
        EXPECT_LE(room->roomRules()->memoryInUse(), 128u * 1024) << i;
    }
    // A script that can no longer run must not turn into a room without rules: the member's write
    // is dropped along with the stopped hook.
    EXPECT_EQ(valueIn(room->roomProperties(), "X"), nullptr) << "no write went through unjudged";
}

// Work done in C within one instruction: C library functions that allocate, scan or backtrack,
// and compares of long strings. Each is stopped by the budget (what C functions allocate and scan
// is charged to it, and a pattern whose worst case on its subject is past it does not start) or
// by the processor time; a finalizer, which Lua runs with the hooks off, is refused. The room
// carries on.
TEST_F(RulesFixture, WorkDoneInCIsStoppedToo) {
    // Each case spends few Lua instructions for much work in C. ScanLoop reads all 20000 bytes per
    // call, as there is no b to find. In Backtrack, a*a*b on 3000 a's tries about n * n / 2 splits
    // from each start, which adds up to some 3000^3 / 6 = 4.5 billion steps within one call.
    load(R"(
        local big = ("a"):rep(20000)
        local twin = ("a"):rep(19999) .. "a"
        local cases = {
            RepLoop = function() for i = 1, 1e9 do local s = ("x"):rep(20000) end end,
            ConcatLoop = function() for i = 1, 1e9 do local s = big .. i end end,
            ScanLoop = function() for i = 1, 1e9 do big:find("b", 1, true) end end,
            Utf8Loop = function() for i = 1, 1e9 do utf8.len(big) end end,
            Backtrack = function() big:sub(1, 3000):find("a*a*b") end,
            GsubBacktrack = function() string.gsub(big:sub(1, 3000), "a-a-b", "") end,
            MatchLoop = function() for i = 1, 1e9 do big:match("^a+b") end end,
            Finalizer = function()
                setmetatable({}, {__gc = function() while true do end end})
                for i = 1, 1e7 do local t = {i} end
            end,
        }
        function on_write(writer, target, props)
            for key in pairs(props) do if cases[key] then cases[key]() end end
            if props.Fine then
                -- Patterns of ordinary cost still run.
                return {Found = ("x"):rep(100):find("x+y") and 1 or 0,
                        Digits = string.match("12:345", "^(%d+):(%d+)$")}
            end
        end
    )");
    makeRoom();
    auto a = join("a");
    for (const char* key : {"RepLoop", "ConcatLoop", "ScanLoop", "Utf8Loop", "Backtrack", "GsubBacktrack",
                            "MatchLoop", "Finalizer"}) {
        // All eight cases run in one room one after another, so each also shows that the state
        // still works after the stop before it.
        room->setRoomProperties(a, {{key, 1}}, t0, {}, 5);
        ASSERT_FALSE(a->all<ErrorEvent>().empty()) << key;
        EXPECT_EQ(a->all<ErrorEvent>().back().code, ErrorCode::RulesStopped) << key;
    }
    const auto errors = a->all<ErrorEvent>().size();
    room->setRoomProperties(a, {{"Fine", 1}}, t0);
    // Fatal, because the values read below exist only if the write passed.
    ASSERT_EQ(a->all<ErrorEvent>().size(), errors) << a->all<ErrorEvent>().back().message;
    ASSERT_NE(valueIn(room->roomProperties(), "Found"), nullptr);
    // The pattern x+y finds no y in 100 x's, so find gives nil and the expression "nil and 1 or 0"
    // gives 0.
    EXPECT_EQ(*valueIn(room->roomProperties(), "Found"), Value(0));
    // match returns two captures, 12 and 345, but a named field in a table constructor takes one
    // value, so only the first is stored.
    EXPECT_EQ(*valueIn(room->roomProperties(), "Digits"), Value(std::string("12")));
}

// A budget of instructions too large to stop anything: the processor time per call does.
TEST(RuleBookTest, AHookPastItsProcessorTimeIsStopped) {
    auto book = std::make_shared<rules::RuleBook>();
    // The limits are set before add(), because add() already runs the script's top level under
    // them.
    book->limits.instructions = std::int64_t{1} << 60;
    book->limits.cpuMicros = 1000;
    // Lua does not intern long strings, so comparing two equal ones that are separate objects
    // reads all 20000 bytes. One is built by rep and the other by concatenation to keep them
    // separate; comparing a string with itself would end at the pointer check and cost next to
    // nothing.
    ASSERT_TRUE(book->add("t",
                          "function on_write() local s = ('a'):rep(20000) local t = ('a'):rep(19999) .. 'a' "
                          "while true do local same = s == t end end",
                          "t.lua")
                    .ok());
    Directory directory;
    Metrics metrics;
    directory.setRuleBook(book);
    // Declared after the directory and the metrics it is built with, so it is destroyed before
    // them.
    std::unique_ptr<Room> room;
    RoomOptions options;
    options.rules = "t";
    options.alwaysNew = true;
    const auto t0 = Clock::now();
    // The directory calls the factory during claimOrCreate, which is why room can be used right
    // after. The test keeps the room itself and hands back an empty host pointer.
    directory.claimOrCreate("v", options, 0, [&](const std::string& name, const RoomOptions& o) {
        room = std::make_unique<Room>(name, o, t0, directory, metrics);
        return std::shared_ptr<RoomHost>();
    });
    auto a = std::make_shared<RecordingPeer>(1);
    room->admit(a, {"a", "guest:a"}, 1, true, t0);
    room->setRoomProperties(a, {{"X", 1}}, t0);
    ASSERT_FALSE(a->all<ErrorEvent>().empty());
    EXPECT_EQ(a->all<ErrorEvent>().back().code, ErrorCode::RulesStopped);
    // A spent instruction budget also ends in RulesStopped, so the message is what shows that the
    // processor time stopped this hook.
    EXPECT_NE(a->all<ErrorEvent>().back().message.find("processor time"), std::string::npos)
        << a->all<ErrorEvent>().back().message;
}

TEST_F(RulesFixture, AStoppedHookLeavesNoWriteAndNoTimerBehind) {
    // The write and the timer are both requested before the loop starts. They must take effect
    // only when the hook returns normally; if they were applied at once, Half would be 1 and a
    // deadline would be pending after the stop.
    load(R"(
        owned = {room = {"Half"}}
        function on_write(writer, target, props)
            room.set{Half = 1}
            room.timer(1)
            while true do end
        end
    )");
    makeRoom();
    auto a = join("a");
    room->setRoomProperties(a, {{"X", 1}}, t0);
    EXPECT_EQ(a->errors().back(), ErrorCode::RulesStopped);
    EXPECT_EQ(valueIn(room->roomProperties(), "Half"), nullptr);
    EXPECT_FALSE(room->nextDeadline().has_value());
}

TEST_F(RulesFixture, ARoomPerStateScriptsDoNotShareGlobals) {
    load(R"(
        count = 0
        function on_write(writer, target, props) count = count + 1; return {Count = count} end
    )");
    makeRoom();
    auto a = join("a");
    room->setRoomProperties(a, {{"X", 1}}, t0);
    room->setRoomProperties(a, {{"X", 1}}, t0);
    // Moves the first room out of the fixture so that it stays alive next to the second. With
    // shared globals, the second room's first write would give 3 instead of 1.
    auto first = std::move(room);
    makeRoom();
    auto b = join("b");
    room->setRoomProperties(b, {{"X", 1}}, t0);
    EXPECT_EQ(*valueIn(first->roomProperties(), "Count"), Value(2));
    EXPECT_EQ(*valueIn(room->roomProperties(), "Count"), Value(1));
}

// ---- loading ------------------------------------------------------------------------------------

TEST(RuleBookTest, ABadScriptStopsTheLoadWithItsFileAndLine) {
    struct Case {
        const char* name;
        const char* script;
        const char* says;
    };
    // Both file-and-line cases place the error on the second line of the script, so a message that
    // named the first line would fail. The last two cases compile and run, and are rejected for
    // the shape of owned.
    const Case cases[] = {
        {"does not compile", "function on_write(\n  x = ", "t.lua:2"},
        {"fails when run", "local x = nil\nx.y = 1", "t.lua:2"},
        {"loops when run", "while true do end", "instruction budget"},
        {"owned not a list", "owned = {room = 5}", "\"owned\""},
        {"owned not strings", "owned = {room = {1, 2}}", "\"owned\""},
    };
    for (const auto& c : cases) {
        // A fresh book for each case, since all of them use the name t.
        rules::RuleBook book;
        // The instruction budget, not the processor time, is what stops the loop here, however slow
        // the build or busy the machine.
        book.limits.cpuMicros = 60'000'000;
        auto added = book.add("t", c.script, "t.lua");
        ASSERT_FALSE(added.ok()) << c.name;
        EXPECT_NE(added.message().find(c.says), std::string::npos) << c.name << ": " << added.message();
        // A failed add leaves no entry behind, so a room cannot be made with half-loaded rules.
        EXPECT_EQ(book.find("t"), nullptr) << c.name;
    }
}

TEST(RuleBookTest, NamesFilesAndSettingsAreChecked) {
    // One settings object collects the results of all the parse calls. A rule file is written
    // name=path and a setting name.key=value; a missing separator or an empty name is an error.
    rules::RuleSettings s;
    EXPECT_TRUE(rules::parseRuleFile("duel=/x/duel.lua", s).ok());
    EXPECT_FALSE(rules::parseRuleFile("duel", s).ok());
    EXPECT_FALSE(rules::parseRuleFile("=x", s).ok());
    EXPECT_TRUE(rules::parseRuleSetting("duel.floor_ms=900", s).ok());
    EXPECT_FALSE(rules::parseRuleSetting("duel=900", s).ok());
    EXPECT_FALSE(rules::parseRuleSetting(".x=1", s).ok());
    EXPECT_EQ(s.settings["duel"]["floor_ms"], "900");
    // A file that does not exist, and settings for a rule set nobody loads.
    auto loaded = rules::loadRuleBook(s);
    EXPECT_FALSE(loaded.ok());
    // Settings whose rule set has no file fail the load, so a misspelt name is reported instead of
    // being ignored.
    rules::RuleSettings orphan;
    orphan.settings["ghost"]["k"] = "v";
    EXPECT_FALSE(rules::loadRuleBook(orphan).ok());
    rules::RuleBook book;
    EXPECT_FALSE(book.add("no spaces", "", "x").ok());
    EXPECT_TRUE(book.add("ok", "", "x").ok());
    EXPECT_FALSE(book.add("ok", "", "x").ok()) << "twice";
}

TEST(RuleBookTest, ScopesKeepRuledRoomsApartAndUnknownRulesAreRefused) {
    // Without rules the scope is the version itself, unchanged. A rule set's name alters it, so
    // rooms with different rules, or with none, fall into different scopes.
    EXPECT_EQ(rules::ruleScope("0.1.5", std::nullopt), "0.1.5");
    EXPECT_NE(rules::ruleScope("0.1.5", std::string("duel")), "0.1.5");
    EXPECT_NE(rules::ruleScope("0.1.5", std::string("duel")), rules::ruleScope("0.1.5", std::string("race")));
    rules::RuleBook book;
    ASSERT_TRUE(book.add("duel", "", "x").ok());
    // An empty result means no objection: either no rules were asked for, or the book has them.
    EXPECT_FALSE(rules::unknownRules(&book, std::nullopt));
    EXPECT_FALSE(rules::unknownRules(&book, std::string("duel")));
    ASSERT_TRUE(rules::unknownRules(&book, std::string("race")));
    EXPECT_EQ(rules::unknownRules(&book, std::string("race"))->code, ErrorCode::NoSuchRules);
    // With no book at all, every named rule set is unknown and is refused.
    EXPECT_TRUE(rules::unknownRules(nullptr, std::string("duel")));
}

TEST(RuleBookTest, TheRulesFieldTravelsOnlyWhenGiven) {
    CreateRoomRequest plain;
    CreateRoomRequest ruled;
    ruled.options.rules = "duel";
    std::string a, b;
    encodeRequest(Request{plain}, a);
    encodeRequest(Request{ruled}, b);
    // Field names appear as plain text in the encoded bytes, so a substring search is enough to
    // tell whether the field was sent.
    EXPECT_EQ(a.find("rules"), std::string::npos) << "a room without rules: the message as it always was";
    ASSERT_NE(b.find("rules"), std::string::npos);
    auto decoded = decodeRequests(b);
    ASSERT_TRUE(decoded.ok());
    ASSERT_EQ(decoded.value().size(), 1u);
    EXPECT_EQ(std::get<CreateRoomRequest>(decoded.value()[0]).options.rules,
              std::optional<std::string>("duel"));
    // A random join names its rules in a field of its own, outside any room options, so its round
    // trip is checked separately.
    JoinRandomRequest join;
    join.rules = "duel";
    std::string c;
    encodeRequest(Request{join}, c);
    auto joined = decodeRequests(c);
    ASSERT_TRUE(joined.ok());
    EXPECT_EQ(std::get<JoinRandomRequest>(joined.value()[0]).rules, std::optional<std::string>("duel"));
}
