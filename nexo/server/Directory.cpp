/*
 * Matches players to rooms by looking up byte-string keys in an index instead of comparing rooms
 * one by one. m_rooms owns the entries by name; m_index files joinable ones under bucket keys as
 * raw pointers, so an entry must leave the index before it is erased. A claim encodes the wanted
 * pairs with the same helpers that filed the rooms, takes the oldest entry of the bucket, counts
 * the seat and refiles the room. Functions ending in Locked expect the caller to hold m_mutex.
 * When a mirror is set, releases, updates and removals are passed on to it.
 */
#include "nexo/server/Directory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "nexo/protocol/Codec.h"
#include "nexo/protocol/Limits.h"
#include "nexo/server/RoomHost.h"

// Index: bucket keys | claims | creation | changes and removal | the index.

namespace nexo::server {

// ---- bucket keys ----------------------------------------------------------------------------
namespace {

// The two-byte length, high byte first, keeps neighbouring fields apart: "ab" then "c" and "a"
// then "bc" give different bytes. Text past 65535 bytes is cut, and the length written is that of
// the cut text.
void appendSized(std::string& out, std::string_view text) {
    const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(text.size(), 0xffff));
    out.push_back(static_cast<char>(n >> 8));
    out.push_back(static_cast<char>(n & 0xff));
    out.append(text.substr(0, n));
}

// Four bytes, highest first, so no length is needed: 258 becomes 00 00 01 02.
void appendWord(std::string& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Equal values (same type, ==) give equal bytes: -0.0 is filed as 0.0. NaN equals nothing, so a
// pair holding it is never filed nor found.
void appendPair(std::string& out, const Property& pair) {
    appendSized(out, pair.first);
    if (auto i = std::get_if<std::int32_t>(&pair.second)) {
        // The tag keeps types apart: an int32 and a float whose four value bytes happen to be the
        // same still give different keys.
        out.push_back('i');
        appendWord(out, static_cast<std::uint32_t>(*i));
    } else if (auto f = std::get_if<float>(&pair.second)) {
        const float v = *f == 0.0f ? 0.0f : *f;
        std::uint32_t bits;
        // Copies the bit pattern of the float; reading it through a cast pointer would break the
        // aliasing rules.
        std::memcpy(&bits, &v, 4);
        out.push_back('f');
        appendWord(out, bits);
    } else {
        out.push_back('s');
        appendSized(out, std::get<std::string>(pair.second));
    }
}

bool isNaN(const Property& pair) {
    auto f = std::get_if<float>(&pair.second);
    return f && std::isnan(*f);
}

// The start of every bucket key of one kind, app version and maximum; the maximum is the last byte
// so that a search over every maximum can rewrite it in place.
std::string bucketPrefix(char kind, const std::string& appVersion, std::int32_t maxPlayers) {
    // For kind 'm', version "1.0" and maximum 4 the prefix is 'm', 00 03, "1.0", 04: seven bytes.
    std::string key(1, kind);
    appendSized(key, appVersion);
    key.push_back(static_cast<char>(maxPlayers));
    return key;
}
std::size_t maxByteOffset(const std::string& appVersion) {
    // One byte of kind, two of length, then the version text. For "1.0" this gives 6, the index of
    // the last byte of a seven-byte prefix.
    return 1 + 2 + appVersion.size();
}

// The twin of a create has the same listed keys, in the same order, and the same listed values.
std::string twinKey(const std::string& appVersion, std::int32_t maxPlayers,
                    const std::vector<std::string>& keys, const PropertyList& values) {
    std::string key = bucketPrefix('t', appVersion, maxPlayers);
    // A listed key may have no value, so the two lists can differ in length. The count marks where
    // the key names end and the pairs begin.
    key.push_back(static_cast<char>(keys.size()));
    for (const auto& k : keys)
        appendSized(key, k);
    for (const auto& pair : values)
        appendPair(key, pair);
    return key;
}

// Sorted by key, one value per key. False when the list cannot match anything (NaN, or one key
// asked for with two values).
bool canonical(PropertyList& pairs) {
    std::sort(pairs.begin(), pairs.end(), [](const Property& a, const Property& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    // Drops exact repeats only: a=1, a=1, b=2 becomes a=1, b=2. With a=1, a=2 both stay, and the
    // loop below then finds the same key twice in a row and refuses the list.
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    for (std::size_t i = 0; i < pairs.size(); ++i)
        if (isNaN(pairs[i]) || (i > 0 && pairs[i].first == pairs[i - 1].first))
            return false;
    return true;
}

} // namespace

// Picks the listed properties out of the options. A listed key without a property adds nothing,
// and when a key comes up more than once its first value is the one kept.
PropertyList Directory::lobbyValues(const RoomOptions& options) {
    PropertyList values;
    for (const auto& key : options.lobbyProperties)
        for (const auto& [k, v] : options.properties)
            if (k == key &&
                std::none_of(values.begin(), values.end(), [&](const Property& p) { return p.first == k; }))
                values.emplace_back(k, v);
    // Pairs are appended to a key in list order, so rooms and searches must both sort by key or
    // equal sets would give different bytes.
    std::sort(values.begin(), values.end(),
              [](const Property& a, const Property& b) { return a.first < b.first; });
    return values;
}

// ---- claims ---------------------------------------------------------------------------------
Directory::Claim Directory::claimLocked(Entry& entry) {
    // The seat is counted before refiling, so taking the last one also takes the room out of the
    // index: with a maximum of 2, going from 1 to 2 seats leaves it unfiled for the next claim.
    ++entry.seatsTaken;
    reindexLocked(entry);
    return Claim{entry.room, entry.name, false, std::nullopt};
}

// A bucket is a map ordered by creation number, so its first element is the oldest room. The
// pointer is valid only while the mutex is held.
Directory::Entry* Directory::oldestLocked(const std::string& bucket) const {
    auto it = m_index.find(bucket);
    return it == m_index.end() || it->second.empty() ? nullptr : it->second.begin()->second;
}

Directory::Claim Directory::claimRandom(const std::string& appVersion, const PropertyList& expected,
                                        std::int32_t maxPlayers) {
    PropertyList wanted = expected;
    // An empty claim, with no room and no refusal, means that nothing matched.
    if (!canonical(wanted) || maxPlayers < 0 || maxPlayers > limits::maxPlayersLimit)
        return {};
    // With maxPlayers 0 the maximum byte is only a placeholder, which the loop below overwrites
    // before any lookup.
    std::string key = bucketPrefix('m', appVersion, maxPlayers);
    for (const auto& pair : wanted)
        appendPair(key, pair);
    std::lock_guard lock(m_mutex);
    Entry* best = nullptr;
    if (maxPlayers != 0) {
        best = oldestLocked(key);
    } else {
        // Each maximum has its own bucket, so the oldest room of each is compared by creation
        // number: room 3 with maximum 4 wins over room 7 with maximum 2.
        for (std::int32_t max = 1; max <= limits::maxPlayersLimit; ++max) {
            key[maxByteOffset(appVersion)] = static_cast<char>(max);
            Entry* e = oldestLocked(key);
            if (e && (!best || e->order < best->order))
                best = e;
        }
    }
    return best ? claimLocked(*best) : Claim{};
}

// ---- creation -------------------------------------------------------------------------------
namespace {
// True once the count has reached the limit, as the check is made before the new room is counted:
// with a limit of 8, the ninth room is refused. An empty key is not counted.
bool atLimit(const std::unordered_map<std::string, std::size_t>& counts, const std::string& key,
             std::size_t limit) {
    if (key.empty())
        return false;
    auto it = counts.find(key);
    return it != counts.end() && it->second >= limit;
}
void countUp(std::unordered_map<std::string, std::size_t>& counts, const std::string& key) {
    if (!key.empty())
        ++counts[key];
}
// Erasing a count that reaches zero keeps the map to the users or addresses that still hold rooms.
// An empty key was never counted up, so it is not found here.
void countDown(std::unordered_map<std::string, std::size_t>& counts, const std::string& key) {
    auto it = counts.find(key);
    if (it != counts.end() && --it->second == 0)
        counts.erase(it);
}
} // namespace

// Only strings are measured, as numbers take a fixed four bytes in a key, and only under listed
// keys; a long string under another key passes here.
bool Directory::listedValuesFit(const std::vector<std::string>& lobbyKeys, const PropertyList& props) const {
    for (const auto& [key, value] : props) {
        const auto* text = std::get_if<std::string>(&value);
        if (text && text->size() > m_limits.maxListedValueBytes &&
            std::find(lobbyKeys.begin(), lobbyKeys.end(), key) != lobbyKeys.end())
            return false;
    }
    return true;
}

// Returns the claim that ends the create early, either a refusal or a seat in a twin, and nullopt
// when a new room may be added. The order matters: table and listing limits come before the twin
// search, so an oversized request is refused even if a twin waits, while the room quotas come
// after it, so joining a twin still works on a full node.
std::optional<Directory::Claim> Directory::beforeCreateLocked(const std::string& appVersion,
                                                              const RoomOptions& options,
                                                              const RoomCreator& creator) {
    // Built only to measure the table these options would produce; it is discarded afterwards.
    Table initial;
    mergeInto(initial, options.properties);
    if (initial.size() > limits::maxKeysPerTable || tableBytes(initial) > limits::maxTableBytes)
        return Claim{{}, {}, false, makeError(ErrorCode::TooLarge, "the room table would exceed its limits")};
    if (options.lobbyProperties.size() > m_limits.maxListedKeys)
        return Claim{{},
                     {},
                     false,
                     makeError(ErrorCode::TooLarge, "this node lists at most " +
                                                        std::to_string(m_limits.maxListedKeys) +
                                                        " keys for matchmaking")};
    if (!listedValuesFit(options.lobbyProperties, options.properties))
        return Claim{{},
                     {},
                     false,
                     makeError(ErrorCode::TooLarge, "a listed value is longer than this node's " +
                                                        std::to_string(m_limits.maxListedValueBytes) +
                                                        " bytes")};
    // Only a create whose own room would be offered to others looks for a twin. reserve() sets
    // alwaysNew on a copy of the options to skip this step.
    if (!options.alwaysNew && options.isOpen && options.isVisible) {
        PropertyList values = lobbyValues(options);
        // Values holding a NaN have no twin, which is no refusal: the create goes on to the
        // quotas.
        if (canonical(values))
            if (Entry* twin =
                    oldestLocked(twinKey(appVersion, options.maxPlayers, options.lobbyProperties, values)))
                return claimLocked(*twin);
    }
    if (m_rooms.size() >= m_limits.maxRooms)
        return Claim{
            {}, {}, false, makeError(ErrorCode::RoomLimit, "this node holds as many rooms as it may")};
    if (creator.connection != 0) {
        auto mine = m_roomsByCreator.find(creator.connection);
        if (mine != m_roomsByCreator.end() && mine->second >= m_limits.maxRoomsPerCreator)
            return Claim{{},
                         {},
                         false,
                         makeError(ErrorCode::RoomLimit, "this connection created as many rooms as it may")};
    }
    if (atLimit(m_roomsByUser, creator.user, m_limits.maxRoomsPerUser))
        return Claim{
            {}, {}, false, makeError(ErrorCode::RoomLimit, "this user id holds as many rooms as it may")};
    if (atLimit(m_roomsByAddress, creator.address, m_limits.maxRoomsPerAddress))
        return Claim{
            {}, {}, false, makeError(ErrorCode::RoomLimit, "this address holds as many rooms as it may")};
    return std::nullopt;
}

// Registers the entry without its room and without filing it. The caller must set `room` under the
// same lock before the entry is offered.
Directory::Entry& Directory::addLocked(const std::string& appVersion, const RoomOptions& options,
                                       const RoomCreator& creator) {
    Entry entry;
    // Numbers start at 1 and serve both as the age in the buckets and as the end of the name: with
    // the prefix "a-" the first room is "a-room-1".
    entry.order = ++m_nextRoom;
    entry.name = m_namePrefix + "room-" + std::to_string(entry.order);
    entry.appVersion = appVersion;
    entry.maxPlayers = options.maxPlayers;
    entry.isOpen = options.isOpen;
    entry.isVisible = options.isVisible;
    entry.lobbyKeys = options.lobbyProperties;
    entry.lobbyValues = lobbyValues(options);
    entry.seatsTaken = 1;
    entry.creator = creator;
    // What is counted up here must be counted down in eraseLocked() under the same creator, or the
    // quotas drift.
    if (creator.connection != 0)
        ++m_roomsByCreator[creator.connection];
    countUp(m_roomsByUser, creator.user);
    countUp(m_roomsByAddress, creator.address);
    // The key needs its own copy, because the entry is moved from in the call that inserts it.
    const std::string name = entry.name;
    // References to unordered_map elements survive a rehash, so this one, and the pointers kept in
    // m_index, hold until the entry is erased.
    return m_rooms.emplace(name, std::move(entry)).first->second;
}

// ---- changes and removal --------------------------------------------------------------------
std::shared_ptr<RoomHost> Directory::find(const std::string& name) const {
    std::lock_guard lock(m_mutex);
    auto it = m_rooms.find(name);
    // The shared pointer is copied under the lock, so the caller's room stays alive even if its
    // entry is removed right after.
    return it == m_rooms.end() ? nullptr : it->second.room;
}

// Ignores a room already gone and never takes the count below zero; the mirror hears only of a
// real change. A full room that gets a free seat is filed again under its old creation number, so
// it goes ahead of younger rooms.
void Directory::releaseSeat(const std::string& name) {
    std::lock_guard lock(m_mutex);
    auto it = m_rooms.find(name);
    if (it != m_rooms.end() && it->second.seatsTaken > 0) {
        --it->second.seatsTaken;
        reindexLocked(it->second);
        if (m_mirror)
            m_mirror->seatReleased(name);
    }
}

void Directory::update(const std::string& name, bool isOpen, bool isVisible, const PropertyList& values) {
    std::lock_guard lock(m_mutex);
    auto it = m_rooms.find(name);
    if (it == m_rooms.end())
        return;
    Entry& e = it->second;
    e.isOpen = isOpen;
    e.isVisible = isVisible;
    // The values are rebuilt, not patched: a listed key absent from `values` is no longer listed
    // with a value.
    e.lobbyValues.clear();
    for (const auto& key : e.lobbyKeys)
        for (const auto& [k, v] : values)
            if (k == key && std::none_of(e.lobbyValues.begin(), e.lobbyValues.end(),
                                         [&](const Property& p) { return p.first == k; }))
                e.lobbyValues.emplace_back(k, v);
    std::sort(e.lobbyValues.begin(), e.lobbyValues.end(),
              [](const Property& a, const Property& b) { return a.first < b.first; });
    reindexLocked(e);
    // The record works out its buckets afresh, so the mirror gets them even when the room is full
    // and filed nowhere in this index.
    if (m_mirror)
        m_mirror->indexed(recordLocked(e));
}

// Checking the seats and erasing under one lock leaves no gap for a claim to come in between. A
// room already gone counts as removed.
bool Directory::removeIfEmpty(const std::string& name) {
    std::lock_guard lock(m_mutex);
    auto it = m_rooms.find(name);
    if (it == m_rooms.end())
        return true;
    if (it->second.seatsTaken > 0)
        return false;
    if (m_mirror)
        m_mirror->removed(name);
    eraseLocked(it);
    return true;
}

// The index goes first, since it points at the entry, and the erase last, since `creator` refers
// into the entry.
void Directory::eraseLocked(std::unordered_map<std::string, Entry>::iterator it) {
    unindexLocked(it->second);
    const RoomCreator& creator = it->second.creator;
    if (creator.connection != 0) {
        auto mine = m_roomsByCreator.find(creator.connection);
        if (mine != m_roomsByCreator.end() && --mine->second == 0)
            m_roomsByCreator.erase(mine);
    }
    countDown(m_roomsByUser, creator.user);
    countDown(m_roomsByAddress, creator.address);
    m_rooms.erase(it);
}

// Drops the index with the rooms it points to, under one lock. The mirror is not told, and
// m_nextRoom runs on, so later rooms do not reuse a name.
void Directory::clear() {
    std::lock_guard lock(m_mutex);
    m_rooms.clear();
    m_index.clear();
    m_roomsByCreator.clear();
    m_roomsByUser.clear();
    m_roomsByAddress.clear();
}

std::size_t Directory::seatedCount() const {
    std::lock_guard lock(m_mutex);
    std::size_t seated = 0;
    for (const auto& [name, entry] : m_rooms)
        seated += static_cast<std::size_t>(entry.seatsTaken);
    return seated;
}

std::size_t Directory::roomCount() const {
    std::lock_guard lock(m_mutex);
    return m_rooms.size();
}

// ---- a directory shared by several nodes ------------------------------------------------------
void Directory::share(DirectoryMirror* mirror, std::string namePrefix) {
    // The mirror is held as a plain pointer and not owned, so it must outlive its use here.
    std::lock_guard lock(m_mutex);
    m_mirror = mirror;
    m_namePrefix = std::move(namePrefix);
}

// Builds the same keys as claimRandom(), but hands them out instead of searching, and needs no
// lock as it reads no member.
std::vector<std::string> Directory::randomBuckets(const std::string& appVersion, const PropertyList& expected,
                                                  std::int32_t maxPlayers) {
    PropertyList wanted = expected;
    if (!canonical(wanted) || maxPlayers < 0 || maxPlayers > limits::maxPlayersLimit)
        return {};
    std::string key = bucketPrefix('m', appVersion, maxPlayers);
    for (const auto& pair : wanted)
        appendPair(key, pair);
    if (maxPlayers != 0)
        return {key};
    std::vector<std::string> keys;
    for (std::int32_t max = 1; max <= limits::maxPlayersLimit; ++max) {
        key[maxByteOffset(appVersion)] = static_cast<char>(max);
        keys.push_back(key);
    }
    return keys;
}

// Applies the same conditions and the same key as the twin search in beforeCreateLocked(), so a
// shared search and a local one agree on what a twin is.
std::string Directory::twinBucket(const std::string& appVersion, const RoomOptions& options) {
    if (options.alwaysNew || !options.isOpen || !options.isVisible)
        return {};
    PropertyList values = lobbyValues(options);
    if (!canonical(values))
        return {};
    return twinKey(appVersion, options.maxPlayers, options.lobbyProperties, values);
}

// Checks the seats again by this node's own count, but not the flags. The mirror is not told, as
// the seat was given out by the shared directory itself.
std::shared_ptr<RoomHost> Directory::admitClaimed(const std::string& name) {
    std::lock_guard lock(m_mutex);
    auto it = m_rooms.find(name);
    if (it == m_rooms.end() || it->second.seatsTaken >= it->second.maxPlayers)
        return nullptr;
    ++it->second.seatsTaken;
    reindexLocked(it->second);
    return it->second.room;
}

void Directory::confirmReserved(const std::string& name) {
    std::lock_guard lock(m_mutex);
    auto it = m_rooms.find(name);
    if (it != m_rooms.end())
        it->second.isPending = false;
}

void Directory::dropReserved(const std::string& name) {
    std::shared_ptr<RoomHost> room;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_rooms.find(name);
        if (it == m_rooms.end())
            return;
        // Keeps the room alive past the erase, so that shutdown() runs after the lock is released.
        // The mutex is not recursive: a call back into the directory from there would otherwise
        // deadlock.
        room = it->second.room;
        eraseLocked(it);
    }
    if (room)
        room->shutdown();
}

std::vector<std::string> Directory::bucketsOf(const Entry& entry) {
    // lobbyValues is sorted with one value per key; a NaN pair matches nothing, so it is left out.
    PropertyList pairs;
    for (const auto& pair : entry.lobbyValues)
        if (!isNaN(pair))
            pairs.push_back(pair);
    std::vector<std::string> buckets;
    const std::string prefix = bucketPrefix('m', entry.appVersion, entry.maxPlayers);
    // Bit i of the mask says whether pair i is in the subset. Two pairs a and b give masks 0 to 3:
    // the bare prefix, a, b, and a with b; with the twin key that makes five buckets. The bare
    // prefix serves a search that expects nothing.
    const std::size_t subsets = std::size_t{1} << pairs.size();
    for (std::size_t mask = 0; mask < subsets; ++mask) {
        std::string key = prefix;
        for (std::size_t i = 0; i < pairs.size(); ++i)
            if (mask & (std::size_t{1} << i))
                appendPair(key, pairs[i]);
        buckets.push_back(std::move(key));
    }
    // The sizes differ when a NaN pair was left out. Such a room gets no twin bucket, since its
    // key would claim fewer values than the room has.
    if (pairs.size() == entry.lobbyValues.size())
        buckets.push_back(twinKey(entry.appVersion, entry.maxPlayers, entry.lobbyKeys, pairs));
    return buckets;
}

RoomRecord Directory::recordLocked(const Entry& entry) const {
    // The joinable flag covers only open and visible; a full room can still carry it, and the seat
    // count beside it tells the rest.
    return RoomRecord{entry.name, entry.maxPlayers, entry.seatsTaken, entry.isOpen && entry.isVisible,
                      bucketsOf(entry)};
}

// Unlike records(), this also returns a room that is still pending.
std::optional<RoomRecord> Directory::record(const std::string& name) const {
    std::lock_guard lock(m_mutex);
    auto it = m_rooms.find(name);
    if (it == m_rooms.end())
        return std::nullopt;
    return recordLocked(it->second);
}

std::vector<RoomRecord> Directory::records() const {
    std::lock_guard lock(m_mutex);
    std::vector<RoomRecord> out;
    out.reserve(m_rooms.size());
    for (const auto& [name, entry] : m_rooms)
        if (!entry.isPending)
            out.push_back(recordLocked(entry));
    return out;
}

// ---- the index ------------------------------------------------------------------------------
void Directory::unindexLocked(Entry& entry) {
    // Uses the keys stored when the room was filed. They could not be worked out again here, as
    // update() has already changed the values they came from.
    for (const auto& key : entry.buckets) {
        auto it = m_index.find(key);
        if (it == m_index.end())
            continue;
        it->second.erase(entry.order);
        // Empty buckets are dropped, or the index would keep a key for every filter ever listed.
        if (it->second.empty())
            m_index.erase(it);
    }
    entry.buckets.clear();
}

// Files a joinable room under every subset of its listed pairs (for join random) and under its
// listed keys with all their values (for the twin a create looks for); takes any other room out.
void Directory::reindexLocked(Entry& entry) {
    // Always unfiles first, since the flags, values or seats may have changed since the last
    // filing; for a room filed nowhere this does nothing.
    unindexLocked(entry);
    if (!entry.isOpen || !entry.isVisible || entry.seatsTaken >= entry.maxPlayers)
        return;
    entry.buckets = bucketsOf(entry);
    for (const auto& key : entry.buckets)
        m_index[key].emplace(entry.order, &entry);
}

} // namespace nexo::server
