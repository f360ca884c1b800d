#pragma once
// One room's rule set at work: its own Lua 5.4 state, made from the rule set's compiled chunk,
// with the hooks the room calls (create, join, leave, write, timer) and the few functions a
// script may call back (the room's tables and members, its clock, a random source, a timer,
// writes to the tables, a log line). docs/room-rules.md is the guide for script writers.
//
// Sandbox. The script's globals hold only the base functions that cannot reach outside the state
// (no load, loadfile, dofile, require, collectgarbage, print), string (without string.dump),
// table, math (its random functions replaced by the room's own generator) and utf8; no io, os,
// debug, package or coroutine. Each hook call has an instruction budget (a count hook) and the
// state a memory cap (its own allocator). A hook that runs past either is stopped: the call
// reports Stopped, the room logs a line and counts it, and the state carries on for the next call.
//
// Writes a script makes are not applied at once: they queue here, and the room applies them once
// the hook has returned (after the write that called the hook, when there is one), in order.
//
// Thread safety: none; a room and its rules live on the room's loop thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "nexo/protocol/Messages.h"
#include "nexo/protocol/Result.h"

struct lua_State;

namespace nexo::server::rules {

struct RuleSet;

// What a script reads of its room, answered by the room.
class RulesHost {
  public:
    virtual ~RulesHost() = default;
    virtual double rulesNow() const = 0; // the room's clock, seconds (the events' serverTime)
    virtual const Table& rulesRoomTable() const = 0;
    virtual const std::vector<MemberInfo>& rulesMembers() const = 0;
    virtual const MemberInfo* rulesMember(std::int32_t actor) const = 0; // null: no such member
    virtual const std::string& rulesRoomName() const = 0;
    virtual void rulesLog(std::string_view line) = 0;
};

// A write a script asked for: to the room table (actor 0) or to a member's table.
struct RuleWrite {
    std::int32_t actor = 0;
    PropertyList properties;
};

enum class Outcome {
    Done,    // the hook ran (or the script has none)
    Refused, // the hook refused; `reason` says why
    Stopped, // the hook ran out of instructions or memory, or raised an error
};

struct HookResult {
    Outcome outcome = Outcome::Done;
    std::string reason; // Refused: the script's reason; Stopped: what stopped it
    // A write hook that gave a table back: the write as it is to apply instead (may be empty).
    std::optional<PropertyList> replaced;
};

class RoomRules {
  public:
    // A fresh state running `set`'s chunk. Null, with `error` set, when the chunk fails (which the
    // rule book's test run at load makes unlikely, but the memory cap is per room).
    static std::unique_ptr<RoomRules> make(const RuleSet& set, RulesHost& host, std::string& error);
    ~RoomRules();
    RoomRules(const RoomRules&) = delete;
    RoomRules& operator=(const RoomRules&) = delete;

    const RuleSet& ruleSet() const { return m_set; }

    HookResult onCreate();
    HookResult onJoin(const MemberInfo& member, bool isRejoin);
    HookResult onLeave(std::int32_t actor, bool becameInactive);
    // A member's write to the room table (`target` 0) or to the table of member `target`.
    HookResult onWrite(std::int32_t writer, std::int32_t target, const PropertyList& properties);
    HookResult onTimer();

    // The writes the script asked for since the last call; the queue is left empty.
    std::vector<RuleWrite> takeWrites();
    // When the script's timer is due, in the room's seconds; nothing when it is not set.
    std::optional<double> timerAt() const { return m_timerAt; }
    // The keys of the script's `owned` table (the rule book reads them once, at load).
    bool readOwnedKeys(std::vector<std::string>& room, std::vector<std::string>& player);
    // Bytes the state holds now.
    std::size_t memoryInUse() const { return m_memory.used; }

    // Whether `key` is one only the rules may write, in the room table or a player table.
    bool ownsRoomKey(const std::string& key) const;
    bool ownsPlayerKey(const std::string& key) const;

    // The allocator's account; public for the allocator function only.
    struct Memory {
        std::size_t used = 0;
        std::size_t cap = 0;
        bool refused = false; // an allocation was refused during the current call
        // During a call: the state, whose budget each allocation is charged (bytes are work that
        // a C function such as string.rep does in one instruction).
        lua_State* charged = nullptr;
    };
    // The budget's account; public for the count hook only.
    struct Budget {
        std::int64_t left = 0; // instructions, in steps of the hook's count
        bool exhausted = false;
        std::int64_t cpuDeadlineNs =
            0;                   // the loop thread's processor time at which the call stops (0: not read yet)
        const char* reason = ""; // what stopped it
    };
    Budget& budget() { return m_budget; }
    std::int64_t cpuLimitNs() const;

  private:
    RoomRules(const RuleSet& set, RulesHost& host);
    bool start(std::string& error);
    // Calls global `hook` with `nargs` arguments pushed after it; `results` kept on the stack.
    HookResult call(int nargs, int results);
    // Runs a hook (its arguments described by the .cpp's HookArgs) through a protected call.
    HookResult runHookCall(void* hookArgs);
    void installApi();

    // The functions of the script's `room` table.
    static int apiNow(lua_State* L);
    static int apiGet(lua_State* L);
    static int apiPlayer(lua_State* L);
    static int apiMembers(lua_State* L);
    static int apiSet(lua_State* L);
    static int apiSetPlayer(lua_State* L);
    static int apiTimer(lua_State* L);
    static int apiRandom(lua_State* L);
    static int apiLog(lua_State* L);
    static int apiName(lua_State* L);
    static RoomRules& self(lua_State* L);

    const RuleSet& m_set;
    RulesHost& m_host;
    Memory m_memory;
    Budget m_budget;
    lua_State* m_lua = nullptr;
    std::vector<RuleWrite> m_writes;
    std::optional<double> m_timerAt;
    std::mt19937_64 m_random;
};

// Compiles `source` into `set.chunk`, test-runs it as one room would and reads its owned keys.
Result<void> prepareRuleSet(RuleSet& set, const std::string& source, const std::string& chunkName);

} // namespace nexo::server::rules
