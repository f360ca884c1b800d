// A rule set written to break its sandbox: each write hook call tries one way past the instruction
// budget or the memory cap, with the node's default limits (1,000,000 instructions a call, 256 KiB
// a room; the script keeps two strings of 60,000 bytes). A timed iteration is one member's write, judged by
// the hook and stopped (the room carries on); its time is how long the room's loop is held. A plain write
// through a hook that does nothing is the peer.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "nexo/server/Directory.h"
#include "nexo/server/Metrics.h"
#include "nexo/server/Room.h"
#include "nexo/server/rules/RoomRules.h"
#include "nexo/server/rules/RuleBook.h"

namespace {

using namespace nexo;
using namespace nexo::server;

class NullPeer : public Peer {
  public:
    explicit NullPeer(std::uint64_t id) : m_id(id) {}
    std::uint64_t peerId() const override { return m_id; }
    void send(OutFramePtr) override { ++frames; }
    std::int64_t frames = 0;
    void detached(const void*) override {}

  private:
    std::uint64_t m_id;
};

constexpr const char* breaker = R"(
    local big = ("a"):rep(60000)
    local twin = ("a"):rep(59999) .. "a"
    local cases = {
        Plain = function() end,
        Loop = function() while true do end end,
        CaughtLoop = function() while true do pcall(function() while true do end end) end end,
        Grow = function() local t = {} for i = 1, 1e7 do t[i] = i end end,
        Rep = function() local s = ("x"):rep(1 << 30) end,
        -- C functions and long-string operations, each a single instruction of the budget.
        RepLoop = function() for i = 1, 1e9 do local s = ("x"):rep(60000) end end,
        ConcatLoop = function() for i = 1, 1e9 do local s = big .. i end end,
        ScanLoop = function() for i = 1, 1e9 do big:find("b", 1, true) end end,
        EqualLoop = function() for i = 1, 1e9 do local same = big == twin end end,
        Backtrack = function() big:sub(1, 3000):find("a*a*b") end,
        Recursion = function() local function f(n) return 1 + f(n + 1) end f(1) end,
        Finalizer = function()
            setmetatable({}, {__gc = function() while true do end end})
            for i = 1, 1e7 do local t = {i} end
        end,
    }
    function on_write(writer, target, props)
        for key in pairs(props) do
            if cases[key] then cases[key]() end
        end
    end
)";

struct Bench {
    Directory directory;
    Metrics metrics;
    std::shared_ptr<rules::RuleBook> book = std::make_shared<rules::RuleBook>();
    std::unique_ptr<Room> room;
    std::shared_ptr<NullPeer> a = std::make_shared<NullPeer>(1), b = std::make_shared<NullPeer>(2);
    Clock::time_point t0 = Clock::now();

    Bench() {
        if (auto added = book->add("breaker", breaker, "breaker.lua"); !added.ok())
            throw std::runtime_error(added.message());
        directory.setRuleBook(book);
        RoomOptions options;
        options.rules = "breaker";
        options.alwaysNew = true;
        directory.claimOrCreate("v", options, 0, [&](const std::string& name, const RoomOptions& o) {
            room = std::make_unique<Room>(name, o, t0, directory, metrics);
            return std::shared_ptr<RoomHost>();
        });
        room->admit(a, {"a", "guest:a"}, 1, true, t0);
        room->admit(b, {"b", "guest:b"}, 1, false, t0);
    }
};

void hostileWrite(benchmark::State& state, const char* key) {
    Bench bench;
    const auto stoppedBefore = bench.metrics.rulesStopped.load();
    std::int64_t writes = 0;
    for (auto _ : state) {
        bench.room->setRoomProperties(bench.a, {{key, 1}}, bench.t0);
        ++writes;
    }
    const auto stopped = bench.metrics.rulesStopped.load() - stoppedBefore;
    state.counters["stopped"] = static_cast<double>(stopped) / static_cast<double>(writes);
    state.counters["luaKiB"] = static_cast<double>(bench.room->roomRules()->memoryInUse()) / 1024.0;
}

// What nexo-bench's members write ({"v": seq} in their own table), in a duel room under the duel's
// rules (the build's data/rules/duel.lua, with the node's default limits) and in a room without
// rules, side by side: the rules' share of one write, which the room sends to both members.
void memberWrite(benchmark::State& state, bool ruled) {
    Directory directory;
    Metrics metrics;
    auto book = std::make_shared<rules::RuleBook>();
    if (auto added = book->addFile("duel", ZV_DUEL_RULES_FILE); !added.ok())
        throw std::runtime_error(added.message());
    directory.setRuleBook(book);
    RoomOptions options;
    options.properties = {{"WinCoins", 100}};
    options.lobbyProperties = {"WinCoins"};
    options.maxPlayers = 2;
    if (ruled)
        options.rules = "duel";
    options.alwaysNew = true;
    const auto t0 = Clock::now();
    std::unique_ptr<Room> room;
    directory.claimOrCreate("v", options, 0, [&](const std::string& name, const RoomOptions& o) {
        room = std::make_unique<Room>(name, o, t0, directory, metrics);
        return std::shared_ptr<RoomHost>();
    });
    auto a = std::make_shared<NullPeer>(1), b = std::make_shared<NullPeer>(2);
    room->admit(a, {"a", "guest:a"}, 1, true, t0);
    room->admit(b, {"b", "guest:b"}, 1, false, t0);
    std::int32_t seq = 0;
    const auto before = a->frames + b->frames;
    for (auto _ : state)
        room->setPlayerProperties(a, 1, {{"v", ++seq}}, t0);
    // Two notifications a write (both members), else the write did not go through.
    state.counters["notificationsPerWrite"] =
        static_cast<double>(a->frames + b->frames - before) / static_cast<double>(seq);
}

} // namespace

BENCHMARK_CAPTURE(memberWrite, WithoutRules, false);
BENCHMARK_CAPTURE(memberWrite, DuelRules, true);
BENCHMARK_CAPTURE(hostileWrite, Plain, "Plain");
BENCHMARK_CAPTURE(hostileWrite, Loop, "Loop");
BENCHMARK_CAPTURE(hostileWrite, CaughtLoop, "CaughtLoop");
BENCHMARK_CAPTURE(hostileWrite, Grow, "Grow");
BENCHMARK_CAPTURE(hostileWrite, Rep, "Rep");
BENCHMARK_CAPTURE(hostileWrite, RepLoop, "RepLoop")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(hostileWrite, ConcatLoop, "ConcatLoop")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(hostileWrite, ScanLoop, "ScanLoop")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(hostileWrite, EqualLoop, "EqualLoop")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(hostileWrite, Backtrack, "Backtrack")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(hostileWrite, Recursion, "Recursion");
BENCHMARK_CAPTURE(hostileWrite, Finalizer, "Finalizer");
