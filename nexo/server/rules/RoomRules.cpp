#include "nexo/server/rules/RoomRules.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include <lua.hpp>

#include "nexo/protocol/Limits.h"
#include "nexo/server/rules/RuleBook.h"

// Index: allocator and budget | values between Lua and the room | the sandbox | hooks | the
// script's functions | preparing a rule set.
//
// Lua raises its errors with longjmp (the library is C), which skips C++ destructors. So no C++
// object with a destructor is alive in a frame when a Lua call that may raise is made from it:
// the functions below gather what they need in C++ first, leave that scope, then raise, and every
// push outside the script runs inside a protected call (a memory error there would otherwise end
// the node through Lua's panic handler).

namespace nexo::server::rules {

namespace {

// ---- allocator and budget -------------------------------------------------------------------
// The count hook runs every this many instructions; the budget is spent in these steps.
constexpr int budgetStep = 1000;
// Work a C function does without running instructions is charged to the budget: one instruction
// for this many bytes it allocates or scans.
constexpr std::int64_t bytesPerInstruction = 16;

RoomRules*& extraOf(lua_State* L) {
    return *static_cast<RoomRules**>(lua_getextraspace(L));
}

std::int64_t threadCpuNs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void countHook(lua_State* L, lua_Debug*);

// Ends the call: from now on every instruction fails, so a pcall inside the script cannot catch
// the stop and go on (the first instruction outside it raises again).
int stopCall(lua_State* L, const char* reason) {
    auto& b = extraOf(L)->budget();
    if (!b.exhausted) {
        b.exhausted = true;
        b.reason = reason;
        lua_sethook(L, countHook, LUA_MASKCOUNT, 1);
    }
    return luaL_error(L, "%s", b.reason);
}

void countHook(lua_State* L, lua_Debug*) {
    auto& b = extraOf(L)->budget();
    b.left -= budgetStep;
    if (b.exhausted || b.left <= 0)
        stopCall(L, "instruction budget spent");
    // The clock is read from the first firing on: a call shorter than one step never reads it.
    const std::int64_t now = threadCpuNs();
    if (b.cpuDeadlineNs == 0)
        b.cpuDeadlineNs = now + extraOf(L)->cpuLimitNs();
    else if (now >= b.cpuDeadlineNs)
        stopCall(L, "processor time spent");
}

// Charges `bytes` of work to the call under way; once the budget is gone the next instruction stops.
void charge(lua_State* L, std::size_t bytes) {
    auto& b = extraOf(L)->budget();
    b.left -= static_cast<std::int64_t>(bytes) / bytesPerInstruction;
    if (b.left <= 0)
        lua_sethook(L, countHook, LUA_MASKCOUNT, 1);
}

void* cappedAlloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
    auto& m = *static_cast<RoomRules::Memory*>(ud);
    const std::size_t old = ptr ? osize : 0;
    if (nsize == 0) {
        std::free(ptr);
        m.used -= old;
        return nullptr;
    }
    if (nsize > old && m.used - old + nsize > m.cap) {
        m.refused = true;
        return nullptr;
    }
    void* p = std::realloc(ptr, nsize);
    if (p) {
        m.used = m.used - old + nsize;
        if (m.charged && nsize > old)
            charge(m.charged, nsize - old);
    }
    return p;
}

std::uint64_t systemSeed() {
    std::uint64_t seed = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&seed);
    std::size_t got = 0;
    while (got < sizeof seed) {
        const ssize_t n = ::getrandom(bytes + got, sizeof seed - got, 0);
        if (n > 0)
            got += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            break; // a predictable seed is worse than none; the clock's bits are mixed in below
    }
    return seed ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

// ---- values between Lua and the room -------------------------------------------------------
void pushValue(lua_State* L, const Value& v) {
    if (const auto* i = std::get_if<std::int32_t>(&v))
        lua_pushinteger(L, *i);
    else if (const auto* f = std::get_if<float>(&v))
        lua_pushnumber(L, static_cast<lua_Number>(*f));
    else {
        const auto& s = std::get<std::string>(v);
        lua_pushlstring(L, s.data(), s.size());
    }
}

// The value at `index` as a property value; null (and `bad` set) when it is none.
const char* toValue(lua_State* L, int index, Value& out) {
    switch (lua_type(L, index)) {
    case LUA_TNUMBER:
        if (lua_isinteger(L, index)) {
            const lua_Integer i = lua_tointeger(L, index);
            if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
                return "an integer value is past 32 bits";
            out = static_cast<std::int32_t>(i);
        } else {
            out = static_cast<float>(lua_tonumber(L, index));
        }
        return nullptr;
    case LUA_TSTRING: {
        std::size_t size = 0;
        const char* s = lua_tolstring(L, index, &size);
        if (size > limits::maxStringValueBytes)
            return "a string value is longer than 1024 bytes";
        out = std::string(s, size);
        return nullptr;
    }
    default:
        return "a value is not an integer, a number or a string";
    }
}

// The table at `index` as a write, keys sorted (a Lua table has no order of its own).
const char* toWrite(lua_State* L, int index, PropertyList& out) {
    index = lua_absindex(L, index);
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        if (lua_type(L, -2) != LUA_TSTRING) {
            lua_pop(L, 2);
            return "a key is not a string";
        }
        std::size_t size = 0;
        const char* key = lua_tolstring(L, -2, &size);
        if (size == 0 || size > limits::maxKeyBytes) {
            lua_pop(L, 2);
            return "a key is empty or longer than 64 bytes";
        }
        Value v;
        if (const char* bad = toValue(L, -1, v)) {
            lua_pop(L, 2);
            return bad;
        }
        out.emplace_back(std::string(key, size), std::move(v));
        lua_pop(L, 1);
        if (out.size() > limits::maxKeysPerWrite) {
            lua_pop(L, 1);
            return "a write holds more than 32 keys";
        }
    }
    std::sort(out.begin(), out.end(), [](const Property& a, const Property& b) { return a.first < b.first; });
    return nullptr;
}

void pushTable(lua_State* L, const Table& table) {
    lua_createtable(L, 0, static_cast<int>(table.size()));
    for (const auto& [key, value] : table) {
        lua_pushlstring(L, key.data(), key.size());
        pushValue(L, value);
        lua_rawset(L, -3);
    }
}

void pushWrite(lua_State* L, const PropertyList& write) {
    lua_createtable(L, 0, static_cast<int>(write.size()));
    for (const auto& [key, value] : write) {
        lua_pushlstring(L, key.data(), key.size());
        pushValue(L, value);
        lua_rawset(L, -3);
    }
}

void pushMember(lua_State* L, const MemberInfo& m) {
    lua_createtable(L, 0, 5);
    lua_pushinteger(L, m.actor);
    lua_setfield(L, -2, "actor");
    lua_pushlstring(L, m.userId.data(), m.userId.size());
    lua_setfield(L, -2, "user");
    lua_pushlstring(L, m.nickname.data(), m.nickname.size());
    lua_setfield(L, -2, "nick");
    lua_pushboolean(L, m.isActive);
    lua_setfield(L, -2, "active");
    lua_pushboolean(L, m.isVerified);
    lua_setfield(L, -2, "verified");
}

// Raises `what` (a message in a buffer of this thread: nothing to destroy when the jump comes).
[[noreturn]] void raise(lua_State* L, const char* fn, const char* what) {
    luaL_error(L, "room.%s: %s", fn, what);
    std::abort(); // luaL_error does not return
}

} // namespace

// ---- the sandbox ----------------------------------------------------------------------------
std::int64_t RoomRules::cpuLimitNs() const {
    return m_set.limits.cpuMicros * 1000;
}

RoomRules& RoomRules::self(lua_State* L) {
    return *extraOf(L);
}

RoomRules::RoomRules(const RuleSet& set, RulesHost& host) : m_set(set), m_host(host), m_random(systemSeed()) {
    m_memory.cap = set.limits.memoryBytes;
}

RoomRules::~RoomRules() {
    if (m_lua)
        lua_close(m_lua);
}

std::unique_ptr<RoomRules> RoomRules::make(const RuleSet& set, RulesHost& host, std::string& error) {
    std::unique_ptr<RoomRules> rules(new RoomRules(set, host));
    if (!rules->start(error))
        return nullptr;
    return rules;
}

namespace {

// Globals of the base library that reach outside the state, or that a script could use to get
// round its limits.
constexpr const char* removedGlobals[] = {"dofile",         "loadfile", "load", "require",
                                          "collectgarbage", "print",    "warn"};

// The pattern functions and the scans of the string and utf8 libraries run in C, out of the
// count hook's reach: each call is charged the subject's bytes, and a pattern call whose worst case
// is past what is left of the budget is stopped before it starts. Lua's matcher backtracks: each
// repetition item (`*`, `+`, `-`) may try every length of what is left, `?` two, a `%b` or a
// back-reference scans, and an unanchored search tries every start; so the worst case is about
// (n + 1)^(items + 1) steps for a subject of n bytes, and (n + 1)^items anchored.
double patternCost(const char* p, std::size_t len, std::size_t n, bool anchors) {
    std::size_t i = 0;
    double cost = 1;
    const double each = static_cast<double>(n) + 1;
    if (anchors && len > 0 && p[0] == '^')
        i = 1;
    else
        cost = each;
    auto setEnd = [&](std::size_t at) { // at: just after '['; as Lua's classEnd reads a set
        if (at < len && p[at] == '^')
            ++at;
        do {
            if (at >= len)
                return len;
            if (p[at++] == '%' && at < len)
                ++at;
        } while (at < len && p[at] != ']');
        return std::min(at + 1, len);
    };
    while (i < len && cost < 1e18) {
        const char c = p[i];
        if (c == '(' || c == ')') {
            ++i;
            continue;
        }
        if (c == '%' && i + 1 < len) {
            const char d = p[i + 1];
            if (d == 'b') {
                cost *= each;
                i += 4;
                continue;
            }
            if (d == 'f') {
                i = i + 3 <= len ? setEnd(i + 3) : len;
                continue;
            }
            if (d >= '0' && d <= '9')
                cost *= each;
            i += 2;
        } else if (c == '[') {
            i = setEnd(i + 1);
        } else {
            ++i;
        }
        if (i < len && (p[i] == '*' || p[i] == '+' || p[i] == '-')) {
            cost *= each;
            ++i;
        } else if (i < len && p[i] == '?') {
            cost *= 2;
            ++i;
        }
    }
    return cost;
}

// A wrapped library function: upvalue 1 the original, upvalue 2 what it does with its arguments.
enum class Scan {
    Subject,           // a scan of its first argument
    Find,              // string.find: a pattern, unless its fourth argument asks for plain text
    Pattern,           // match, gsub: a pattern that '^' anchors
    PatternUnanchored, // gmatch: a pattern tried at every start
};

int guardedCall(lua_State* L) {
    const auto kind = static_cast<Scan>(lua_tointeger(L, lua_upvalueindex(2)));
    std::size_t n = 0;
    if (lua_type(L, 1) == LUA_TSTRING)
        lua_tolstring(L, 1, &n);
    charge(L, n);
    const bool plain = kind == Scan::Subject || (kind == Scan::Find && lua_toboolean(L, 4));
    if (!plain && lua_type(L, 2) == LUA_TSTRING) {
        std::size_t len = 0;
        const char* p = lua_tolstring(L, 2, &len);
        const double cost = patternCost(p, len, n, kind != Scan::PatternUnanchored);
        if (cost > static_cast<double>(extraOf(L)->budget().left))
            return stopCall(L,
                            "instruction budget spent: the pattern's worst case on that subject is past it");
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

void guard(lua_State* L, const char* library, const char* name, Scan kind) {
    lua_getglobal(L, library);
    lua_getfield(L, -1, name);
    lua_pushinteger(L, static_cast<lua_Integer>(kind));
    lua_pushcclosure(L, guardedCall, 2);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

// Finalizers run with the debug hooks off (Lua's collector turns them off for a __gc call), so a
// finalizer would be out of the budget's and the processor time's reach, and would run again when
// the room's state closes: a metatable with __gc is refused. (Lua marks an object for finalization
// only when its metatable holds __gc as it is set, so a __gc added later is never called.)
int guardedSetMetatable(lua_State* L) {
    if (lua_type(L, 2) == LUA_TTABLE) {
        lua_pushliteral(L, "__gc");
        const bool finalizer = lua_rawget(L, 2) != LUA_TNIL;
        lua_pop(L, 1);
        if (finalizer)
            return luaL_error(L, "a metatable with __gc: room rules have no finalizers");
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

int openSandbox(lua_State* L) {
    luaL_requiref(L, LUA_GNAME, luaopen_base, 1);
    luaL_requiref(L, LUA_STRLIBNAME, luaopen_string, 1);
    luaL_requiref(L, LUA_TABLIBNAME, luaopen_table, 1);
    luaL_requiref(L, LUA_MATHLIBNAME, luaopen_math, 1);
    luaL_requiref(L, LUA_UTF8LIBNAME, luaopen_utf8, 1);
    lua_settop(L, 0);
    for (const char* name : removedGlobals) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    lua_getglobal(L, LUA_STRLIBNAME);
    lua_pushnil(L);
    lua_setfield(L, -2, "dump");
    lua_pop(L, 1);
    // (The string table is also the strings' metatable's __index: s:find goes through these too.)
    lua_getglobal(L, "setmetatable");
    lua_pushcclosure(L, guardedSetMetatable, 1);
    lua_setglobal(L, "setmetatable");
    guard(L, LUA_STRLIBNAME, "find", Scan::Find);
    guard(L, LUA_STRLIBNAME, "match", Scan::Pattern);
    guard(L, LUA_STRLIBNAME, "gsub", Scan::Pattern);
    guard(L, LUA_STRLIBNAME, "gmatch", Scan::PatternUnanchored);
    guard(L, LUA_UTF8LIBNAME, "len", Scan::Subject);
    guard(L, LUA_UTF8LIBNAME, "offset", Scan::Subject);
    guard(L, LUA_UTF8LIBNAME, "codepoint", Scan::Subject);
    // luaL_requiref left the libraries in the registry's "_LOADED" too; nothing can reach that
    // table without the debug library, but it goes anyway.
    lua_pushnil(L);
    lua_setfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    return 0;
}

} // namespace

void RoomRules::installApi() {
    lua_State* L = m_lua;
    static const luaL_Reg api[] = {
        {"now", apiNow},         {"get", apiGet},       {"player", apiPlayer},
        {"members", apiMembers}, {"set", apiSet},       {"set_player", apiSetPlayer},
        {"timer", apiTimer},     {"random", apiRandom}, {"log", apiLog},
        {"name", apiName},       {nullptr, nullptr}};
    luaL_newlib(L, api);
    lua_setglobal(L, "room");
    // math.random draws from the room's generator; its seed is the system's, not the script's.
    lua_getglobal(L, LUA_MATHLIBNAME);
    lua_pushcfunction(L, apiRandom);
    lua_setfield(L, -2, "random");
    lua_pushnil(L);
    lua_setfield(L, -2, "randomseed");
    lua_pop(L, 1);
    lua_createtable(L, 0, static_cast<int>(m_set.settings.size()));
    for (const auto& [key, text] : m_set.settings) {
        lua_pushlstring(L, text.data(), text.size());
        if (lua_stringtonumber(L, text.c_str()) != 0)
            lua_remove(L, -2); // a number where it reads as one
        lua_setfield(L, -2, key.c_str());
    }
    lua_setglobal(L, "settings");
}

namespace {

struct StartArgs {
    RoomRules* rules;
    const std::string* chunk;
    const std::string* name;
};

} // namespace

bool RoomRules::start(std::string& error) {
    m_lua = lua_newstate(cappedAlloc, &m_memory);
    if (!m_lua) {
        error = "no memory for a Lua state";
        return false;
    }
    extraOf(m_lua) = this;
    StartArgs args{this, &m_set.chunk, &m_set.name};
    lua_pushcfunction(m_lua, [](lua_State* L) -> int {
        auto& a = *static_cast<StartArgs*>(lua_touserdata(L, 1));
        lua_pop(L, 1);
        openSandbox(L);
        a.rules->installApi();
        if (luaL_loadbufferx(L, a.chunk->data(), a.chunk->size(), a.name->c_str(), "b") != LUA_OK)
            return lua_error(L);
        return 1;
    });
    lua_pushlightuserdata(m_lua, &args);
    if (lua_pcall(m_lua, 1, 1, 0) != LUA_OK) {
        const char* msg = lua_tostring(m_lua, -1);
        error = msg ? msg : "the sandbox could not be made";
        return false;
    }
    // Each write hook leaves a table of garbage: the generational collector frees such young
    // objects in small steps, so a busy room's state stays near what it keeps alive.
    lua_gc(m_lua, LUA_GCGEN, 0, 0);
    // The chunk itself: it defines the hooks and whatever the script keeps between them.
    HookResult ran = call(0, 0);
    if (ran.outcome != Outcome::Done) {
        error = ran.reason;
        return false;
    }
    return true;
}

// ---- hooks ----------------------------------------------------------------------------------
namespace {

// A hook's arguments, pushed inside the protected call.
struct HookArgs {
    const char* hook = nullptr;
    int kind = 0; // 0 none, 1 join, 2 leave, 3 write
    const MemberInfo* member = nullptr;
    bool flag = false;
    std::int32_t a = 0, b = 0;
    const PropertyList* write = nullptr;
    // Out: the hook's results, read before the call unwinds.
    int outcome = 0; // 0 done, 1 refused, 2 replaced, 3 bad result
    std::string reason;
    PropertyList replaced;
};

int runHook(lua_State* L) {
    auto& a = *static_cast<HookArgs*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    if (lua_getglobal(L, a.hook) != LUA_TFUNCTION)
        return 0;
    int nargs = 0;
    switch (a.kind) {
    case 1:
        pushMember(L, *a.member);
        lua_pushboolean(L, a.flag);
        nargs = 2;
        break;
    case 2:
        lua_pushinteger(L, a.a);
        lua_pushboolean(L, a.flag);
        nargs = 2;
        break;
    case 3:
        lua_pushinteger(L, a.a);
        lua_pushinteger(L, a.b);
        pushWrite(L, *a.write);
        nargs = 3;
        break;
    default:
        break;
    }
    lua_call(L, nargs, 2);
    // nil or true: as it is; false or nil with a reason: refused; a table: the write instead.
    if (lua_type(L, 1) == LUA_TTABLE && a.kind == 3) {
        const char* bad = toWrite(L, 1, a.replaced);
        a.outcome = bad ? 3 : 2;
        if (bad)
            a.reason = std::string("the write hook gave back a bad table: ") + bad;
    } else if ((lua_isboolean(L, 1) && !lua_toboolean(L, 1)) || lua_type(L, 2) == LUA_TSTRING) {
        a.outcome = 1;
        std::size_t size = 0;
        const char* reason = lua_type(L, 2) == LUA_TSTRING ? lua_tolstring(L, 2, &size) : nullptr;
        a.reason =
            reason ? std::string(reason, std::min<std::size_t>(size, 256)) : "refused by the room's rules";
    }
    return 0;
}

} // namespace

HookResult RoomRules::call(int nargs, int results) {
    lua_State* L = m_lua;
    m_budget.left = m_set.limits.instructions;
    m_budget.exhausted = false;
    m_budget.cpuDeadlineNs = 0; // set by the count hook's first firing
    m_memory.refused = false;
    m_memory.charged = L;
    lua_sethook(L, countHook, LUA_MASKCOUNT, budgetStep);
    const std::size_t queued = m_writes.size();
    const auto timer = m_timerAt;
    const int rc = lua_pcall(L, nargs, results, 0);
    m_memory.charged = nullptr;
    // A young collection after every call: what the call left behind (its argument tables, its
    // temporaries) dies before it can grow old, so the state never needs a major collection in the
    // middle of writes. Left to the collector's own pace, rooms that run alike reached their major
    // collections at the same write, and a thousand of them within one period of the writes held
    // the loop for 25 ms.
    lua_gc(L, LUA_GCSTEP, 0);
    if (rc == LUA_OK)
        return {};
    HookResult r;
    r.outcome = Outcome::Stopped;
    if (m_budget.exhausted)
        r.reason = m_budget.reason;
    else if (rc == LUA_ERRMEM || m_memory.refused)
        r.reason = "memory cap reached";
    else {
        std::size_t size = 0;
        const char* msg = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &size) : nullptr;
        r.reason = msg ? "error: " + std::string(msg, std::min<std::size_t>(size, 256)) : "error";
    }
    lua_settop(L, 0);
    // A stopped call has no effect outside the state: its queued writes and its timer go. What it
    // left unreachable is collected as the next calls allocate (or at once, by the emergency
    // collection, when the cap is reached), so any finalizer runs within a call's budget.
    m_writes.resize(queued);
    m_timerAt = timer;
    return r;
}

HookResult RoomRules::runHookCall(void* hookArgs) {
    auto& args = *static_cast<HookArgs*>(hookArgs);
    lua_pushcfunction(m_lua, runHook);
    lua_pushlightuserdata(m_lua, &args);
    HookResult r = call(1, 0);
    if (r.outcome != Outcome::Done)
        return r;
    switch (args.outcome) {
    case 1:
        r.outcome = Outcome::Refused;
        r.reason = std::move(args.reason);
        break;
    case 2:
        r.replaced = std::move(args.replaced);
        break;
    case 3:
        r.outcome = Outcome::Stopped;
        r.reason = std::move(args.reason);
        break;
    default:
        break;
    }
    return r;
}

HookResult RoomRules::onCreate() {
    HookArgs args;
    args.hook = "on_create";
    return runHookCall(&args);
}

HookResult RoomRules::onJoin(const MemberInfo& member, bool isRejoin) {
    HookArgs args;
    args.hook = "on_join";
    args.kind = 1;
    args.member = &member;
    args.flag = isRejoin;
    return runHookCall(&args);
}

HookResult RoomRules::onLeave(std::int32_t actor, bool becameInactive) {
    HookArgs args;
    args.hook = "on_leave";
    args.kind = 2;
    args.a = actor;
    args.flag = becameInactive;
    return runHookCall(&args);
}

HookResult RoomRules::onWrite(std::int32_t writer, std::int32_t target, const PropertyList& properties) {
    HookArgs args;
    args.hook = "on_write";
    args.kind = 3;
    args.a = writer;
    args.b = target;
    args.write = &properties;
    return runHookCall(&args);
}

HookResult RoomRules::onTimer() {
    m_timerAt.reset(); // the hook sets it again if it wants another
    HookArgs args;
    args.hook = "on_timer";
    return runHookCall(&args);
}

std::vector<RuleWrite> RoomRules::takeWrites() {
    std::vector<RuleWrite> out;
    out.swap(m_writes);
    return out;
}

bool RoomRules::ownsRoomKey(const std::string& key) const {
    return std::binary_search(m_set.ownedRoomKeys.begin(), m_set.ownedRoomKeys.end(), key);
}

bool RoomRules::ownsPlayerKey(const std::string& key) const {
    return std::binary_search(m_set.ownedPlayerKeys.begin(), m_set.ownedPlayerKeys.end(), key);
}

// ---- the script's functions -----------------------------------------------------------------
int RoomRules::apiNow(lua_State* L) {
    lua_pushnumber(L, self(L).m_host.rulesNow());
    return 1;
}

int RoomRules::apiName(lua_State* L) {
    const std::string& name = self(L).m_host.rulesRoomName();
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

int RoomRules::apiGet(lua_State* L) {
    size_t size = 0;
    const char* key = luaL_checklstring(L, 1, &size);
    const Table& t = self(L).m_host.rulesRoomTable();
    // A transparent lookup would need no key string; std::map<std::string> has none in C++20
    // without is_transparent, so this one small string is the price.
    const Value* v = nullptr;
    {
        const std::string k(key, size);
        v = findValue(t, k);
    }
    if (!v)
        lua_pushnil(L);
    else
        pushValue(L, *v);
    return 1;
}

int RoomRules::apiPlayer(lua_State* L) {
    const lua_Integer actor = luaL_checkinteger(L, 1);
    size_t size = 0;
    const char* key = luaL_optlstring(L, 2, nullptr, &size);
    const MemberInfo* found = actor > 0 && actor <= std::numeric_limits<std::int32_t>::max()
                                  ? self(L).m_host.rulesMember(static_cast<std::int32_t>(actor))
                                  : nullptr;
    if (!found) {
        lua_pushnil(L);
        return 1;
    }
    if (!key) {
        pushTable(L, found->properties);
        return 1;
    }
    const Value* v = nullptr;
    {
        const std::string k(key, size);
        v = findValue(found->properties, k);
    }
    if (!v)
        lua_pushnil(L);
    else
        pushValue(L, *v);
    return 1;
}

int RoomRules::apiMembers(lua_State* L) {
    const auto& members = self(L).m_host.rulesMembers();
    lua_createtable(L, static_cast<int>(members.size()), 0);
    lua_Integer i = 0;
    for (const auto& m : members) {
        pushMember(L, m);
        lua_rawseti(L, -2, ++i);
    }
    return 1;
}

namespace {

// Queues the write in the table at `index`; the error text, if any, is a literal.
const char* queueWrite(lua_State* L, int index, std::int32_t actor, std::vector<RuleWrite>& into) {
    RuleWrite w;
    w.actor = actor;
    if (const char* bad = toWrite(L, index, w.properties))
        return bad;
    if (!w.properties.empty())
        into.push_back(std::move(w));
    return nullptr;
}

} // namespace

int RoomRules::apiSet(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    if (const char* bad = queueWrite(L, 1, 0, self(L).m_writes))
        raise(L, "set", bad);
    return 0;
}

int RoomRules::apiSetPlayer(lua_State* L) {
    const lua_Integer actor = luaL_checkinteger(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    if (actor <= 0 || actor > std::numeric_limits<std::int32_t>::max())
        raise(L, "set_player", "no such actor");
    if (const char* bad = queueWrite(L, 2, static_cast<std::int32_t>(actor), self(L).m_writes))
        raise(L, "set_player", bad);
    return 0;
}

// room.timer(seconds): on_timer runs that long from now (at least 10 ms, so a script that sets
// 0 from its own timer does not spin the loop); room.timer() takes it back.
int RoomRules::apiTimer(lua_State* L) {
    RoomRules& r = self(L);
    if (lua_isnoneornil(L, 1)) {
        r.m_timerAt.reset();
        return 0;
    }
    const lua_Number seconds = luaL_checknumber(L, 1);
    if (!(seconds >= 0) || seconds > 24 * 3600)
        raise(L, "timer", "seconds must be 0 to 86400");
    r.m_timerAt = r.m_host.rulesNow() + std::max<lua_Number>(seconds, 0.01);
    return 0;
}

// math.random's contract: no arguments a float in [0, 1); (m) 1 to m; (m, n) m to n.
int RoomRules::apiRandom(lua_State* L) {
    RoomRules& r = self(L);
    const int n = lua_gettop(L);
    if (n == 0) {
        lua_pushnumber(L, std::uniform_real_distribution<lua_Number>(0, 1)(r.m_random));
        return 1;
    }
    const lua_Integer low = n >= 2 ? luaL_checkinteger(L, 1) : 1;
    const lua_Integer high = luaL_checkinteger(L, n >= 2 ? 2 : 1);
    if (low > high)
        raise(L, "random", "interval is empty");
    lua_pushinteger(L, std::uniform_int_distribution<lua_Integer>(low, high)(r.m_random));
    return 1;
}

int RoomRules::apiLog(lua_State* L) {
    size_t size = 0;
    const char* text = luaL_checklstring(L, 1, &size);
    RoomRules& r = self(L);
    r.m_host.rulesLog(std::string_view(text, std::min<std::size_t>(size, 512)));
    return 0;
}

// ---- preparing a rule set -------------------------------------------------------------------
namespace {

class NoRoom final : public RulesHost {
  public:
    double rulesNow() const override { return 0; }
    const Table& rulesRoomTable() const override { return m_table; }
    const std::vector<MemberInfo>& rulesMembers() const override { return m_members; }
    const MemberInfo* rulesMember(std::int32_t) const override { return nullptr; }
    const std::string& rulesRoomName() const override { return m_name; }
    void rulesLog(std::string_view) override {}

  private:
    Table m_table;
    std::vector<MemberInfo> m_members;
    std::string m_name = "(load)";
};

int dumpWriter(lua_State*, const void* p, std::size_t size, void* ud) {
    static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
    return 0;
}

struct CompileArgs {
    const std::string* source;
    const std::string* chunkName; // "@" and the file's name, as Lua names a file's chunk
    std::string* chunk;
};

// The strings of the list `field` of global `owned`; false when it is there but not a list of
// strings.
// Raw reads only: a metatable of the script's cannot run code here, outside any budget.
bool readOwned(lua_State* L, const char* field, std::vector<std::string>& out) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushliteral(L, "owned");
    const int type = lua_rawget(L, -2);
    lua_remove(L, -2);
    if (type == LUA_TNIL) {
        lua_pop(L, 1);
        return true;
    }
    if (type != LUA_TTABLE) {
        lua_pop(L, 1);
        return false;
    }
    lua_pushstring(L, field);
    lua_rawget(L, -2);
    bool ok = true;
    if (lua_istable(L, -1)) {
        const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, -1));
        for (lua_Integer i = 1; i <= n && ok; ++i) {
            lua_rawgeti(L, -1, i);
            std::size_t size = 0;
            const char* s = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &size) : nullptr;
            ok = s && size > 0 && size <= limits::maxKeyBytes;
            if (ok)
                out.emplace_back(s, size);
            lua_pop(L, 1);
        }
    } else {
        ok = lua_isnil(L, -1);
    }
    lua_pop(L, 2);
    std::sort(out.begin(), out.end());
    return ok;
}

} // namespace

// Compiles the source (text only) in a bare state, keeps the compiled chunk, then makes one room's
// state of it as the test run and reads the owned keys from it.
Result<void> prepareRuleSet(RuleSet& set, const std::string& source, const std::string& chunkName) {
    lua_State* L = luaL_newstate();
    if (!L)
        return makeError(ErrorCode::BadMessage, "no memory for a Lua state");
    std::string chunk;
    const std::string luaName = "@" + chunkName;
    CompileArgs args{&source, &luaName, &chunk};
    lua_pushcfunction(L, [](lua_State* S) -> int {
        auto& a = *static_cast<CompileArgs*>(lua_touserdata(S, 1));
        const int rc = luaL_loadbufferx(S, a.source->data(), a.source->size(), a.chunkName->c_str(), "t");
        if (rc != LUA_OK)
            return lua_error(S);
        lua_dump(S, dumpWriter, a.chunk, 0);
        return 0;
    });
    lua_pushlightuserdata(L, &args);
    std::string error;
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
        const char* msg = lua_tostring(L, -1);
        error = msg ? msg : "does not compile";
    }
    lua_close(L);
    if (!error.empty())
        return makeError(ErrorCode::BadMessage, error);
    set.chunk = std::move(chunk);
    NoRoom host;
    std::string failure;
    auto rules = RoomRules::make(set, host, failure);
    if (!rules)
        return makeError(ErrorCode::BadMessage, chunkName + ": " + failure);
    if (!rules->readOwnedKeys(set.ownedRoomKeys, set.ownedPlayerKeys))
        return makeError(ErrorCode::BadMessage,
                         chunkName + ": \"owned\" must be {room = {KEY, ...}, player = {KEY, ...}}");
    return {};
}

namespace {

struct OwnedArgs {
    std::vector<std::string>* room;
    std::vector<std::string>* player;
    bool ok = false;
};

} // namespace

bool RoomRules::readOwnedKeys(std::vector<std::string>& room, std::vector<std::string>& player) {
    OwnedArgs args{&room, &player};
    lua_pushcfunction(m_lua, [](lua_State* L) -> int {
        auto& a = *static_cast<OwnedArgs*>(lua_touserdata(L, 1));
        lua_settop(L, 0);
        a.ok = readOwned(L, "room", *a.room) && readOwned(L, "player", *a.player);
        return 0;
    });
    lua_pushlightuserdata(m_lua, &args);
    return lua_pcall(m_lua, 1, 0, 0) == LUA_OK && args.ok;
}

} // namespace nexo::server::rules
