#include "nexo/server/RedisDirectory.h"

#include <hiredis/hiredis.h>

#include <chrono>
#include <map>
#include <utility>

#include "nexo/server/Log.h"
#include "nexo/server/Metrics.h"
#include "nexo/server/Room.h"
#include "nexo/server/ServerSettings.h"

// Index: the scripts | the connection | requests | the mirror | the thread and the heartbeat.
//
// Keys (every name starts with "nexo:"):
//   node:<id>        this node's address; its time-to-live is the heartbeat
//   nodes            the ids of the nodes that registered; draining: those taking no new rooms
//   noderooms:<id>   the rooms of one node
//   room:<name>      hash: node, url, max, seats (claimed, redirects under way included), joinable, order
//   room:<name>:b    the buckets the room is filed under while it has a free seat
//   b:<bucket>       sorted set of joinable rooms, by creation order (the oldest is offered first)
//   tickets:<id>     redirected seats not taken yet, "room\nticket\nholder" (the user id in hex)
//                    scored by their deadline
//   order            the creation counter

namespace nexo::server {

// ---- the scripts ----------------------------------------------------------------------------
namespace {

const char* const scriptHelpers = R"lua(
local function unindex(name)
  for _, b in ipairs(redis.call('SMEMBERS', 'nexo:room:' .. name .. ':b')) do
    redis.call('ZREM', 'nexo:b:' .. b, name)
  end
end
local function offer(name)
  local r = redis.call('HMGET', 'nexo:room:' .. name, 'seats', 'max', 'joinable', 'order', 'node')
  if not r[1] then return end
  if r[3] == '1' and tonumber(r[1]) < tonumber(r[2]) and redis.call('SISMEMBER', 'nexo:draining', r[5]) == 0 then
    for _, b in ipairs(redis.call('SMEMBERS', 'nexo:room:' .. name .. ':b')) do
      redis.call('ZADD', 'nexo:b:' .. b, r[4], name)
    end
  else
    unindex(name)
  end
end
local function drop(name)
  local node = redis.call('HGET', 'nexo:room:' .. name, 'node')
  unindex(name)
  redis.call('DEL', 'nexo:room:' .. name, 'nexo:room:' .. name .. ':b')
  if node then redis.call('SREM', 'nexo:noderooms:' .. node, name) end
end
local function nowms()
  local t = redis.call('TIME')
  return tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
end
local function claim(buckets, me, ticket, ttl)
  while true do
    local best, bestScore = nil, nil
    for _, b in ipairs(buckets) do
      local top = redis.call('ZRANGE', 'nexo:b:' .. b, 0, 0, 'WITHSCORES')
      if top[1] and (not bestScore or tonumber(top[2]) < bestScore) then
        best = top[1]
        bestScore = tonumber(top[2])
      end
    end
    if not best then return false end
    local key = 'nexo:room:' .. best
    local node = redis.call('HGET', key, 'node')
    if node and redis.call('EXISTS', 'nexo:node:' .. node) == 1 then
      redis.call('HINCRBY', key, 'seats', 1)
      offer(best)
      if node ~= me then
        redis.call('ZADD', 'nexo:tickets:' .. node, nowms() + ttl, best .. '\n' .. ticket)
      end
      return {best, node, redis.call('HGET', key, 'url')}
    end
    -- A room of a node that stopped its heartbeat, or left over: it goes, and the search goes on.
    if node then
      drop(best)
    else
      for _, b in ipairs(buckets) do redis.call('ZREM', 'nexo:b:' .. b, best) end
    end
  end
end
-- The seats are the node's own count plus the redirects under way to the room (their tickets).
local function register(name, me, url, max, seats, joinable, buckets)
  local key = 'nexo:room:' .. name
  local order = redis.call('HGET', key, 'order') or redis.call('INCR', 'nexo:order')
  local prefix = name .. '\n'
  seats = tonumber(seats)
  for _, entry in ipairs(redis.call('ZRANGE', 'nexo:tickets:' .. me, 0, -1)) do
    if string.sub(entry, 1, #prefix) == prefix then seats = seats + 1 end
  end
  unindex(name)
  redis.call('DEL', key .. ':b')
  redis.call('HSET', key, 'node', me, 'url', url, 'max', max, 'seats', seats, 'joinable', joinable, 'order', order)
  for i = 1, #buckets, 1000 do
    redis.call('SADD', key .. ':b', unpack(buckets, i, math.min(i + 999, #buckets)))
  end
  redis.call('SADD', 'nexo:noderooms:' .. me, name)
  offer(name)
end
local function tail(from)
  local out = {}
  for i = from, #ARGV do out[#out + 1] = ARGV[i] end
  return out
end
)lua";

// A claim comes only from a node that Redis knows as live. Right after Redis came back empty no
// node is known until its heartbeat, and a room found then would be taken for a dead node's and
// dropped; the node heartbeats (registering its rooms) and asks again.
// ARGV: me, ticket, ticket ms, buckets...
const char* const claimRandomScript = R"lua(
if redis.call('EXISTS', 'nexo:node:' .. ARGV[1]) == 0 then return 'unregistered' end
return claim(tail(4), ARGV[1], ARGV[2], tonumber(ARGV[3]))
)lua";

// ARGV: me, ticket, ticket ms, twin bucket (empty: none), name, url, max, joinable, buckets...
const char* const claimOrCreateScript = R"lua(
if redis.call('EXISTS', 'nexo:node:' .. ARGV[1]) == 0 then return 'unregistered' end
if ARGV[4] ~= '' then
  local c = claim({ARGV[4]}, ARGV[1], ARGV[2], tonumber(ARGV[3]))
  if c then return c end
end
if redis.call('SISMEMBER', 'nexo:draining', ARGV[1]) == 1 then return 'draining' end
register(ARGV[5], ARGV[1], ARGV[6], ARGV[7], 1, ARGV[8], tail(9))
return 'created'
)lua";

// ARGV: name, me, url, max, seats, joinable, buckets...
const char* const registerScript = R"lua(
register(ARGV[1], ARGV[2], ARGV[3], ARGV[4], ARGV[5], ARGV[6], tail(7))
return 1
)lua";

// ARGV: me, the names of every room the node holds. Takes out the node's other rooms: those it
// removed while it could not tell Redis.
const char* const pruneScript = R"lua(
local held = {}
for i = 2, #ARGV do held[ARGV[i]] = true end
for _, name in ipairs(redis.call('SMEMBERS', 'nexo:noderooms:' .. ARGV[1])) do
  if not held[name] then drop(name) end
end
return 1
)lua";

// ARGV: name, joinable, buckets...
const char* const indexScript = R"lua(
local key = 'nexo:room:' .. ARGV[1]
if redis.call('EXISTS', key) == 0 then return 0 end
unindex(ARGV[1])
redis.call('DEL', key .. ':b')
local buckets = tail(3)
for i = 1, #buckets, 1000 do
  redis.call('SADD', key .. ':b', unpack(buckets, i, math.min(i + 999, #buckets)))
end
redis.call('HSET', key, 'joinable', ARGV[2])
offer(ARGV[1])
return 1
)lua";

// ARGV: name
const char* const releaseScript = R"lua(
local key = 'nexo:room:' .. ARGV[1]
local seats = tonumber(redis.call('HGET', key, 'seats') or '0')
if seats > 0 then redis.call('HINCRBY', key, 'seats', -1) end
offer(ARGV[1])
return 1
)lua";

// ARGV: name
const char* const removeScript = R"lua(
drop(ARGV[1])
return 1
)lua";

// ARGV: me, room, ticket
const char* const takeTicketScript = R"lua(
return redis.call('ZREM', 'nexo:tickets:' .. ARGV[1], ARGV[2] .. '\n' .. ARGV[3])
)lua";

// ARGV: room
const char* const locateScript = R"lua(
local r = redis.call('HMGET', 'nexo:room:' .. ARGV[1], 'node', 'url')
if r[1] and redis.call('EXISTS', 'nexo:node:' .. r[1]) == 1 then return r[2] end
return false
)lua";

// ARGV: me, url, ttl ms, first ("1": the first heartbeat of this run). Renews this node, gives back
// the seats of redirects that were never taken, and sweeps the rooms of nodes whose heartbeat has
// stopped. Returns 0 when this node's key was gone: its rooms must be registered again. The first
// heartbeat of a run takes out what an earlier run under the same id left (a crash and a restart
// within the time-to-live): those rooms died with that process.
const char* const heartbeatScript = R"lua(
local me = ARGV[1]
local existed = redis.call('EXISTS', 'nexo:node:' .. me)
if ARGV[4] == '1' then
  for _, name in ipairs(redis.call('SMEMBERS', 'nexo:noderooms:' .. me)) do drop(name) end
  redis.call('DEL', 'nexo:noderooms:' .. me, 'nexo:tickets:' .. me)
  redis.call('SREM', 'nexo:draining', me)
  existed = 0
end
redis.call('SET', 'nexo:node:' .. me, ARGV[2], 'PX', ARGV[3])
redis.call('SADD', 'nexo:nodes', me)
local now = nowms()
local late = redis.call('ZRANGEBYSCORE', 'nexo:tickets:' .. me, '-inf', now)
for _, entry in ipairs(late) do
  local name = string.match(entry, '^(.-)\n')
  if name then
    local key = 'nexo:room:' .. name
    if tonumber(redis.call('HGET', key, 'seats') or '0') > 0 then redis.call('HINCRBY', key, 'seats', -1) end
    offer(name)
  end
end
redis.call('ZREMRANGEBYSCORE', 'nexo:tickets:' .. me, '-inf', now)
for _, id in ipairs(redis.call('SMEMBERS', 'nexo:nodes')) do
  if id ~= me and redis.call('EXISTS', 'nexo:node:' .. id) == 0 then
    for _, name in ipairs(redis.call('SMEMBERS', 'nexo:noderooms:' .. id)) do drop(name) end
    redis.call('DEL', 'nexo:noderooms:' .. id, 'nexo:tickets:' .. id)
    redis.call('SREM', 'nexo:nodes', id)
    redis.call('SREM', 'nexo:draining', id)
  end
end
return existed
)lua";

// ARGV: me
const char* const drainScript = R"lua(
redis.call('SADD', 'nexo:draining', ARGV[1])
for _, name in ipairs(redis.call('SMEMBERS', 'nexo:noderooms:' .. ARGV[1])) do unindex(name) end
return 1
)lua";

// ARGV: me
const char* const leaveScript = R"lua(
for _, name in ipairs(redis.call('SMEMBERS', 'nexo:noderooms:' .. ARGV[1])) do drop(name) end
redis.call('DEL', 'nexo:noderooms:' .. ARGV[1], 'nexo:tickets:' .. ARGV[1], 'nexo:node:' .. ARGV[1])
redis.call('SREM', 'nexo:nodes', ARGV[1])
redis.call('SREM', 'nexo:draining', ARGV[1])
return 1
)lua";

// Bucket keys are binary; as hexadecimal they stay readable in redis-cli.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// What a script answered, copied out of hiredis.
struct Reply {
    enum class Kind { Nil, Integer, String, Array, Error } kind = Kind::Nil;
    long long integer = 0;
    std::string text;
    std::vector<Reply> items;
};

Reply copyReply(const redisReply* r) {
    Reply out;
    switch (r->type) {
    case REDIS_REPLY_INTEGER:
        out.kind = Reply::Kind::Integer, out.integer = r->integer;
        break;
    case REDIS_REPLY_STRING:
    case REDIS_REPLY_STATUS:
        out.kind = Reply::Kind::String, out.text.assign(r->str, r->len);
        break;
    case REDIS_REPLY_ERROR:
        out.kind = Reply::Kind::Error, out.text.assign(r->str, r->len);
        break;
    case REDIS_REPLY_ARRAY:
        out.kind = Reply::Kind::Array;
        for (std::size_t i = 0; i < r->elements; ++i)
            out.items.push_back(copyReply(r->element[i]));
        break;
    default:
        break;
    }
    return out;
}

} // namespace

Result<HostPort> parseRedisUrl(const std::string& url) {
    const std::string scheme = "redis://";
    if (url.compare(0, scheme.size(), scheme) != 0)
        return makeError(ErrorCode::BadMessage, "\"" + url + "\": not a redis:// address");
    std::string rest = url.substr(scheme.size());
    while (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    if (rest.empty())
        return makeError(ErrorCode::BadMessage, "\"" + url + "\": no host");
    if (rest.find('@') != std::string::npos)
        return makeError(ErrorCode::BadMessage, "\"" + url + "\": a user or password is not supported");
    if (rest.find('/') != std::string::npos)
        return makeError(ErrorCode::BadMessage, "\"" + url + "\": a database number is not supported");
    if (rest.find(':') == std::string::npos)
        return HostPort{rest, 6379};
    return parseHostPort(rest);
}

// ---- the connection -------------------------------------------------------------------------
// One blocking hiredis context, used by the directory's thread alone. A failed call drops it and
// opens the breaker; while it is open every call fails at once, without Redis, but a probe's.
class RedisDirectory::Connection {
  public:
    Connection(const RedisDirectorySettings& s, Breaker& breaker, std::function<void()> onTrip)
        : m_settings(s), m_breaker(breaker), m_onTrip(std::move(onTrip)) {}
    ~Connection() { reset(); }

    // Nothing when Redis cannot be reached; an Error reply when the script failed. Each script is
    // loaded once per connection and then run by its digest, so a claim sends only its arguments.
    std::optional<Reply> eval(const char* script, const std::vector<std::string>& args, bool again = false) {
        if ((m_breaker.isOpen() && !m_probing) || !ensure()) {
            m_lost = true;
            return std::nullopt;
        }
        auto digest = m_digests.find(script);
        if (digest == m_digests.end()) {
            const std::string body = std::string(scriptHelpers) + script;
            auto loaded = command({"SCRIPT", "LOAD", body});
            if (!loaded || loaded->kind != Reply::Kind::String) {
                if (loaded)
                    logLine("directory: script refused: " + loaded->text);
                return loaded;
            }
            digest = m_digests.emplace(script, loaded->text).first;
        }
        std::vector<std::string> argv{"EVALSHA", digest->second, "0"};
        argv.insert(argv.end(), args.begin(), args.end());
        auto out = command(argv);
        if (!again && out && out->kind == Reply::Kind::Error && out->text.rfind("NOSCRIPT", 0) == 0) {
            // Redis lost its scripts (SCRIPT FLUSH, or a restart the connection did not notice).
            m_digests.clear();
            return eval(script, args, true);
        }
        if (out && out->kind == Reply::Kind::Error)
            logLine("directory: script refused: " + out->text);
        return out;
    }
    bool connected() const { return m_context != nullptr; }
    // True once after a call that Redis did not answer (or that could not be sent): a change it
    // carried may be lost, or made without the node learning of it.
    bool takeLost() { return std::exchange(m_lost, false); }
    // The calls made meanwhile go to Redis even with the breaker open: they probe it.
    void setProbing(bool probing) { m_probing = probing; }

  private:
    std::optional<Reply> command(const std::vector<std::string>& args) {
        std::vector<const char*> argv;
        std::vector<std::size_t> lengths;
        for (const auto& a : args) {
            argv.push_back(a.data());
            lengths.push_back(a.size());
        }
        auto* reply = static_cast<redisReply*>(
            redisCommandArgv(m_context, static_cast<int>(argv.size()), argv.data(), lengths.data()));
        if (!reply) {
            logLine(std::string("directory: redis: ") +
                    (m_context->errstr[0] ? m_context->errstr : "no answer"));
            m_lost = true;
            reset();
            trip();
            return std::nullopt;
        }
        Reply out = copyReply(reply);
        freeReplyObject(reply);
        return out;
    }

    void trip() {
        if (m_breaker.failed(std::chrono::steady_clock::now()))
            m_onTrip();
    }

    bool ensure() {
        if (m_context)
            return true;
        const timeval timeout{m_settings.commandTimeoutMs / 1000,
                              (m_settings.commandTimeoutMs % 1000) * 1000};
        m_context = redisConnectWithTimeout(m_settings.host.c_str(), m_settings.port, timeout);
        if (!m_context || m_context->err) {
            if (m_wasUp || !m_saidDown)
                logLine("directory: cannot reach redis at " + m_settings.host + ":" +
                        std::to_string(m_settings.port) +
                        (m_context ? std::string(": ") + m_context->errstr : ""));
            m_saidDown = true;
            m_wasUp = false;
            reset();
            trip();
            return false;
        }
        redisSetTimeout(m_context, timeout);
        if (!m_wasUp)
            logLine("directory: connected to redis at " + m_settings.host + ":" +
                    std::to_string(m_settings.port));
        m_wasUp = true;
        return true;
    }
    void reset() {
        if (m_context)
            redisFree(m_context);
        m_context = nullptr;
        m_digests.clear();
    }

    const RedisDirectorySettings& m_settings;
    Breaker& m_breaker;
    std::function<void()> m_onTrip;
    redisContext* m_context = nullptr;
    std::map<const char*, std::string> m_digests; // script -> its SHA1 as Redis loaded it
    bool m_probing = false;
    bool m_wasUp = false;
    bool m_saidDown = false;
    bool m_lost = false;
};

// ---- requests -------------------------------------------------------------------------------
RedisDirectory::RedisDirectory(RedisDirectorySettings settings, Directory& local, Metrics* metrics)
    : m_settings(std::move(settings)), m_local(local), m_metrics(metrics),
      m_breaker(std::chrono::milliseconds(std::max(10, m_settings.probeIntervalMs))) {}

RedisDirectory::~RedisDirectory() {
    stop();
}

namespace {

// What the directory keeps of a ticket: the ticket and the user it was issued for, so that a
// ticket shown by another user matches nothing. The user id goes last and in hex (no newline), so
// no ticket a client sends can end in another user's id.
std::string boundTicket(const std::string& ticket, const std::string& holder) {
    return ticket + '\n' + hex(holder);
}

SharedClaim claimFrom(const std::optional<Reply>& reply, const std::string& me, const std::string& ticket) {
    SharedClaim c;
    if (!reply || reply->kind == Reply::Kind::Error) {
        c.outcome = SharedClaim::Outcome::Unavailable;
        return c;
    }
    if (reply->kind == Reply::Kind::String) {
        c.outcome =
            reply->text == "created" ? SharedClaim::Outcome::Created : SharedClaim::Outcome::Unavailable;
        return c;
    }
    if (reply->kind != Reply::Kind::Array || reply->items.size() != 3)
        return c; // nil: no match
    c.room = reply->items[0].text;
    if (reply->items[1].text == me) {
        c.outcome = SharedClaim::Outcome::Here;
    } else {
        c.outcome = SharedClaim::Outcome::Elsewhere;
        c.url = reply->items[2].text;
        c.ticket = ticket;
    }
    return c;
}

} // namespace

SharedClaim RedisDirectory::claimAsLiveNode(Connection& redis, const char* script,
                                            const std::vector<std::string>& args, const std::string& ticket) {
    auto reply = redis.eval(script, args);
    if (reply && reply->kind == Reply::Kind::String && reply->text == "unregistered") {
        heartbeat(redis);
        reply = redis.eval(script, args);
    }
    return claimFrom(reply, m_settings.nodeId, ticket);
}

namespace {
SharedClaim unavailableClaim() {
    SharedClaim c;
    c.outcome = SharedClaim::Outcome::Unavailable;
    return c;
}
} // namespace

void RedisDirectory::claimRandom(std::vector<std::string> buckets, std::string holder, ClaimDone done) {
    if (m_breaker.isOpen())
        return done(unavailableClaim());
    auto shared = std::make_shared<ClaimDone>(std::move(done));
    enqueue(
        [this, buckets = std::move(buckets), holder = std::move(holder), shared](Connection& redis) {
            const std::string ticket = makeRejoinSecret();
            std::vector<std::string> args{m_settings.nodeId, boundTicket(ticket, holder),
                                          std::to_string(m_settings.ticketMs)};
            for (const auto& b : buckets)
                args.push_back(hex(b));
            (*shared)(claimAsLiveNode(redis, claimRandomScript, args, ticket));
        },
        [shared] { (*shared)(unavailableClaim()); });
}

void RedisDirectory::claimOrCreate(std::string twinBucket, RoomRecord reserved, std::string holder,
                                   ClaimDone done) {
    if (m_breaker.isOpen())
        return done(unavailableClaim());
    auto shared = std::make_shared<ClaimDone>(std::move(done));
    enqueue(
        [this, twin = std::move(twinBucket), reserved = std::move(reserved), holder = std::move(holder),
         shared](Connection& redis) {
            const std::string ticket = makeRejoinSecret();
            std::vector<std::string> args{m_settings.nodeId,
                                          boundTicket(ticket, holder),
                                          std::to_string(m_settings.ticketMs),
                                          twin.empty() ? std::string() : hex(twin),
                                          reserved.name,
                                          m_url,
                                          std::to_string(reserved.maxPlayers),
                                          reserved.joinable ? "1" : "0"};
            for (const auto& b : reserved.buckets)
                args.push_back(hex(b));
            auto claim = claimAsLiveNode(redis, claimOrCreateScript, args, ticket);
            if (claim.outcome == SharedClaim::Outcome::Created) {
                // Confirmed here, on the directory's thread, so that the next registration of this
                // node's rooms (after a restart of Redis) includes it.
                m_local.confirmReserved(reserved.name);
                claim.room = reserved.name;
            }
            (*shared)(std::move(claim));
        },
        [shared] { (*shared)(unavailableClaim()); });
}

void RedisDirectory::takeTicket(std::string room, std::string ticket, std::string holder,
                                std::function<void(bool)> done) {
    if (m_breaker.isOpen())
        return done(false);
    auto shared = std::make_shared<std::function<void(bool)>>(std::move(done));
    enqueue(
        [this, room = std::move(room), ticket = boundTicket(ticket, holder), shared](Connection& redis) {
            auto reply = redis.eval(takeTicketScript, {m_settings.nodeId, room, ticket});
            (*shared)(reply && reply->kind == Reply::Kind::Integer && reply->integer == 1);
        },
        [shared] { (*shared)(false); });
}

void RedisDirectory::locate(std::string room, std::function<void(std::string)> done) {
    if (m_breaker.isOpen())
        return done({});
    auto shared = std::make_shared<std::function<void(std::string)>>(std::move(done));
    enqueue(
        [room = std::move(room), shared](Connection& redis) {
            auto reply = redis.eval(locateScript, {room});
            (*shared)(reply && reply->kind == Reply::Kind::String ? reply->text : std::string());
        },
        [shared] { (*shared)({}); });
}

void RedisDirectory::drain() {
    {
        std::lock_guard lock(m_mutex);
        m_draining = true;
    }
    enqueue([this](Connection& redis) { redis.eval(drainScript, {m_settings.nodeId}); });
}

// ---- the mirror -----------------------------------------------------------------------------
// Called under the local directory's lock: only queued here. Lost while Redis is away, they are
// made good by the registration that follows its return.
void RedisDirectory::indexed(const RoomRecord& record) {
    std::vector<std::string> args{record.name, record.joinable ? "1" : "0"};
    for (const auto& b : record.buckets)
        args.push_back(hex(b));
    enqueue([args = std::move(args)](Connection& redis) { redis.eval(indexScript, args); });
}

void RedisDirectory::seatReleased(const std::string& name) {
    enqueue([name](Connection& redis) { redis.eval(releaseScript, {name}); });
}

void RedisDirectory::removed(const std::string& name) {
    enqueue([name](Connection& redis) { redis.eval(removeScript, {name}); });
}

// ---- the thread and the heartbeat -----------------------------------------------------------
void RedisDirectory::start(std::string url) {
    m_url = std::move(url);
    m_thread = std::thread([this] { run(); });
}

void RedisDirectory::stop() {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping || !m_thread.joinable())
            return;
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void RedisDirectory::enqueue(std::function<void(Connection&)> work, std::function<void()> refuse) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(Job{std::move(work), std::move(refuse), std::chrono::steady_clock::now()});
    }
    m_wake.notify_one();
}

// A request that would wait for Redis past its deadline, or whose Redis is known to be away, is
// answered unavailable at once; other calls run (and fail at once while the breaker is open,
// leaving the registration that follows Redis's return to make them good).
void RedisDirectory::runJob(Job& job, Connection& redis) {
    const auto waited = std::chrono::steady_clock::now() - job.queuedAt;
    if (job.refuse && (m_breaker.isOpen() || waited > std::chrono::milliseconds(m_settings.commandTimeoutMs)))
        return job.refuse();
    job.work(redis);
}

void RedisDirectory::tripped() {
    m_reachable = false;
    if (m_metrics)
        m_metrics->directoryUp.store(0, std::memory_order_relaxed);
    logLine("directory: redis did not answer within " + std::to_string(m_settings.commandTimeoutMs) +
            " ms; matchmaking answers unavailable until it does");
}

void RedisDirectory::run() {
    Connection redis(m_settings, m_breaker, [this] { tripped(); });
    const auto beat = std::chrono::milliseconds(std::max(100, m_settings.ttlMs / 3));
    auto nextBeat = std::chrono::steady_clock::now();
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            // While the breaker is open the heartbeat is the probe, and comes sooner.
            const auto due = [&] {
                return m_breaker.isOpen() ? std::min(nextBeat, m_breaker.nextProbe()) : nextBeat;
            };
            m_wake.wait_until(lock, due(), [&] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                break;
            if (!m_jobs.empty() && std::chrono::steady_clock::now() < due()) {
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
        }
        if (job.work) {
            runJob(job, redis);
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (m_breaker.isOpen() && !m_breaker.takeProbe(now) && now < nextBeat)
            continue;
        heartbeat(redis);
        nextBeat = std::chrono::steady_clock::now() + beat;
    }
    // Queued answers still run (as failures if Redis is away) so that no session waits forever.
    std::deque<Job> left;
    {
        std::lock_guard lock(m_mutex);
        left.swap(m_jobs);
    }
    for (auto& job : left)
        runJob(job, redis);
    redis.eval(leaveScript, {m_settings.nodeId});
}

void RedisDirectory::heartbeat(Connection& redis) {
    const bool probing = m_breaker.isOpen();
    redis.setProbing(probing);
    auto reply = redis.eval(
        heartbeatScript, {m_settings.nodeId, m_url, std::to_string(m_settings.ttlMs), m_beaten ? "0" : "1"});
    redis.setProbing(false);
    const bool ok = reply && reply->kind == Reply::Kind::Integer;
    if (ok)
        m_beaten = true;
    if (ok && m_breaker.succeeded())
        logLine("directory: redis answers again");
    if (!ok && reply && m_breaker.failed(std::chrono::steady_clock::now()))
        tripped(); // it answered, but not as a directory can work with (the script refused)
    const bool wasReachable = m_reachable.exchange(ok);
    if (m_metrics)
        m_metrics->directoryUp.store(ok ? 1 : 0, std::memory_order_relaxed);
    if (!ok)
        return;
    // A call Redis did not answer since the last registration may have carried a change (a seat
    // freed, a room removed) that never got there, or made one the node never heard of. Such a
    // call may also still sit in Redis's input and run after the registration: the registration is
    // made once more at the next heartbeat.
    const bool lost = redis.takeLost();
    const bool again = std::exchange(m_registerAgain, lost);
    if (reply->integer == 1 && !lost && !again)
        return;
    // This node's key was gone (Redis lost it in a restart, or swept this node as dead), or a
    // change may be missing: its rooms are registered again from the local directory, which stays
    // the truth about them, and those it no longer holds are taken out.
    const auto rooms = m_local.records();
    if (!rooms.empty() || wasReachable)
        logLine("directory: registering " + std::to_string(rooms.size()) + " rooms");
    bool draining;
    {
        std::lock_guard lock(m_mutex);
        draining = m_draining;
    }
    if (draining)
        redis.eval(drainScript, {m_settings.nodeId});
    std::vector<std::string> names{m_settings.nodeId};
    for (const auto& r : rooms)
        names.push_back(r.name);
    redis.eval(pruneScript, names);
    for (const auto& r : rooms) {
        std::vector<std::string> args{r.name,
                                      m_settings.nodeId,
                                      m_url,
                                      std::to_string(r.maxPlayers),
                                      std::to_string(r.seats),
                                      r.joinable ? "1" : "0"};
        for (const auto& b : r.buckets)
            args.push_back(hex(b));
        redis.eval(registerScript, args);
    }
}

} // namespace nexo::server
