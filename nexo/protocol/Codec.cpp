/*
 * Turns requests and events into MessagePack maps and back, and holds property writes to their
 * limits. Encoding visits the variant with an encoder struct that appends one map, its type name
 * stored under "t", to the caller's string; several messages can thus follow one another in a
 * frame. Decoding walks a frame message by message, reads "t", picks the fields for that type and
 * returns the whole list or the first error. Field names, defaults and map sizes are written out
 * by hand on both sides, so an encoder and its decoder must change together.
 */
#include "nexo/protocol/Codec.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "nexo/protocol/Limits.h"
#include "nexo/protocol/MsgPack.h"

// Index: names | encoding helpers | request encoding | event encoding | decoding helpers |
// request decoding | event decoding | checks.

namespace nexo {

using msgpack::Kind;
using msgpack::Node;
using msgpack::Writer;

// ---- names ----------------------------------------------------------------------------------
namespace {

// The position of a name is the numeric value of its ErrorCode, because both lookups below cast
// between the two. The order must therefore follow the enum: "tooLarge" at index 3 stands for the
// code whose value is 3. A name inserted in the middle would shift the meaning of those after it,
// on the wire too.
constexpr std::string_view errorNames[] = {
    "badFrame",         "badMessage", "badType",     "tooLarge",       "flood",         "notConnected",
    "alreadyConnected", "authFailed", "noMatch",     "notInRoom",      "alreadyInRoom", "notMember",
    "noSuchActor",      "noSuchRoom", "roomFull",    "roomClosed",     "rejoinRefused", "slowConsumer",
    "shuttingDown",     "roomLimit",  "unavailable", "conditionFailed"};

} // namespace

// A code beyond the table, or a negative one, which becomes huge as size_t, yields "badMessage"
// instead of reading past the end. The result points at static text and needs no owner.
std::string_view errorCodeName(ErrorCode code) {
    const auto i = static_cast<std::size_t>(code);
    return i < std::size(errorNames) ? errorNames[i] : "badMessage";
}

// Linear search with an exact, case-sensitive match. An unknown name gives nullopt, so the caller
// decides what to fall back to; decodeEvent uses BadMessage.
std::optional<ErrorCode> errorCodeFromName(std::string_view name) {
    for (std::size_t i = 0; i < std::size(errorNames); ++i)
        if (errorNames[i] == name)
            return static_cast<ErrorCode>(i);
    return std::nullopt;
}

// ---- encoding helpers -----------------------------------------------------------------------
namespace {

// Writes a map's fields; the count is known up front because MessagePack maps are prefixed.
class MapOut {
  public:
    // The "fields" count leaves out "t", which is added here: 3 announces a map of 4 entries. The
    // caller must then write exactly that many fields, since a wrong count makes a reader take the
    // next message's bytes as part of this map, or the rest of this map as a new message.
    MapOut(std::string& out, std::string_view type, std::size_t fields) : m_w(out) {
        m_w.mapHeader(fields + 1);
        key("t");
        m_w.string(type);
    }
    MapOut& integer(std::string_view k, std::int64_t v) {
        key(k), m_w.integer(v);
        return *this;
    }
    MapOut& boolean(std::string_view k, bool v) {
        key(k), m_w.boolean(v);
        return *this;
    }
    MapOut& number(std::string_view k, double v) {
        key(k), m_w.float64(v);
        return *this;
    }
    MapOut& text(std::string_view k, std::string_view v) {
        key(k), m_w.string(v);
        return *this;
    }
    // For values that need more than one call. It writes the key and hands out the writer, so the
    // caller must write exactly one complete value (a map, an array) before touching the next
    // field. The reference is into this object and ends with it.
    Writer& field(std::string_view k) {
        key(k);
        return m_w;
    }

  private:
    void key(std::string_view k) { m_w.string(k); }
    Writer m_w;
};

// The variant's type picks the wire type, and a float stays float32: decodeValue refuses float64
// as a property value, so widening here would make the receiver reject the write.
void writeValue(Writer& w, const Value& v) {
    if (auto i = std::get_if<std::int32_t>(&v))
        w.integer(*i);
    else if (auto f = std::get_if<float>(&v))
        w.float32(*f);
    else
        w.string(std::get<std::string>(v));
}

// Writes the list as it stands, in order and with any duplicate keys, which decodeProps on the
// other side would refuse.
void writeProps(Writer& w, const PropertyList& props) {
    w.mapHeader(props.size());
    for (const auto& [k, v] : props) {
        w.string(k);
        writeValue(w, v);
    }
}

void writeTable(Writer& w, const Table& table) {
    w.mapHeader(table.size());
    for (const auto& [k, v] : table) {
        w.string(k);
        writeValue(w, v);
    }
}

void writeStrings(Writer& w, const std::vector<std::string>& list) {
    w.arrayHeader(list.size());
    for (const auto& s : list)
        w.string(s);
}

// A nested map without "t", so it bypasses MapOut and states its full count of 6. It opens its own
// Writer on the same string, which means the caller must already have written the key or array
// header that this map belongs to.
void writeMember(std::string& out, const MemberInfo& m) {
    Writer w(out);
    w.mapHeader(6);
    w.string("actor"), w.integer(m.actor);
    w.string("nick"), w.string(m.nickname);
    w.string("uid"), w.string(m.userId);
    w.string("active"), w.boolean(m.isActive);
    w.string("props"), writeTable(w, m.properties);
    w.string("verified"), w.boolean(m.isVerified);
}

// ---- request encoding -----------------------------------------------------------------------
struct RequestEncoder {
    // The call operators are chosen by std::visit, so a type added to the Request variant doesn't
    // compile until it gets one here. The decoder has no such check: its branch in decodeRequest
    // must be added by hand.
    std::string& out;
    void operator()(const ConnectRequest& r) {
        MapOut m(out, "connect", 5);
        m.text("app", r.appVersion).text("nick", r.nickname).text("uid", r.userId);
        // Any type other than Facebook goes out as "guest", so a new AuthType needs a name here
        // and a matching branch in decodeConnect.
        m.text("auth", r.authType == AuthType::Facebook ? "facebook" : "guest");
        Writer& w = m.field("params");
        w.mapHeader(r.authParams.size());
        for (const auto& [k, v] : r.authParams)
            w.string(k), w.string(v);
    }
    void operator()(const JoinRandomRequest& r) {
        MapOut m(out, "joinRandom", 3);
        m.integer("rid", r.requestId).integer("max", r.maxPlayers);
        writeProps(m.field("expect"), r.expected);
    }
    void operator()(const CreateRoomRequest& r) {
        const RoomOptions& o = r.options;
        MapOut m(out, "create", 9);
        m.integer("rid", r.requestId).integer("max", o.maxPlayers).boolean("open", o.isOpen);
        m.boolean("visible", o.isVisible).integer("playerTtl", o.playerTtlMs);
        m.integer("emptyTtl", o.emptyRoomTtlMs).boolean("alwaysNew", o.alwaysNew);
        writeProps(m.field("props"), o.properties);
        writeStrings(m.field("lobby"), o.lobbyProperties);
    }
    void operator()(const RejoinRequest& r) {
        // Tests whether lastSeq is present, not whether it is nonzero. A lastSeq of 0 is still
        // sent and counted, giving 5 fields plus "t"; without one there are 4 plus "t".
        MapOut m(out, "rejoin", r.lastSeq ? 5 : 4);
        m.integer("rid", r.requestId).text("room", r.room).integer("actor", r.actor).text("secret", r.secret);
        if (r.lastSeq)
            m.integer("last", *r.lastSeq);
    }
    void operator()(const JoinRoomRequest& r) {
        // The temporary MapOut lives to the end of the full expression, so the whole chain writes
        // through one valid object.
        MapOut(out, "join", 3).integer("rid", r.requestId).text("room", r.room).text("ticket", r.ticket);
    }
    void operator()(const LeaveRequest& r) {
        MapOut(out, "leave", 2).integer("rid", r.requestId).boolean("inactive", r.becomeInactive);
    }
    void operator()(const SetRoomPropertiesRequest& r) {
        // An unconditional write keeps its old form, byte for byte, so older servers and peers
        // read it as they always did.
        const bool conditional = !r.expected.empty();
        // With an empty condition the map holds "t" and "props", and a requestId set by the caller
        // is not sent; the decoder then reports 0. With a condition it holds "t", "rid", "props"
        // and "expect", four entries in all. The count and the two tests below must agree.
        MapOut m(out, "setRoom", conditional ? 3 : 1);
        if (conditional)
            m.integer("rid", r.requestId);
        writeProps(m.field("props"), r.properties);
        if (conditional)
            writeProps(m.field("expect"), r.expected);
    }
    void operator()(const SetPlayerPropertiesRequest& r) {
        MapOut m(out, "setPlayer", 2);
        m.integer("actor", r.actor);
        writeProps(m.field("props"), r.properties);
    }
    void operator()(const SetRoomFlagsRequest& r) {
        // Each flag is optional and the count follows presence, not value: closing a room while
        // leaving visibility alone sends "t" and "open" = false, a count of 1. With neither flag
        // set the message is just "t", which the decoder accepts.
        MapOut m(out, "setFlags", (r.isOpen ? 1 : 0) + (r.isVisible ? 1 : 0));
        if (r.isOpen)
            m.boolean("open", *r.isOpen);
        if (r.isVisible)
            m.boolean("visible", *r.isVisible);
    }
    void operator()(const LoadSceneRequest& r) { MapOut(out, "loadScene", 1).text("scene", r.scene); }
    void operator()(const TimeRequest& r) { MapOut(out, "time", 1).number("ct", r.clientTime); }
};

// ---- event encoding -------------------------------------------------------------------------
struct EventEncoder {
    // Works as RequestEncoder does, for the Event variant. The string is shared by reference,
    // which lets writeMember continue in the middle of a map started here.
    std::string& out;
    void operator()(const ConnectedEvent& e) {
        MapOut(out, "connected", 2).text("uid", e.userId).number("time", e.serverTime);
    }
    void operator()(const JoinedEvent& e) {
        // The 19 covers the fields from "rid" to "seq", with "members" and "props" counted once
        // each whatever their size. Adding a field here means raising it by one.
        MapOut m(out, "joined", 19);
        m.integer("rid", e.requestId).text("room", e.room).integer("actor", e.actor).text("secret", e.secret);
        m.integer("master", e.masterActor).boolean("open", e.isOpen).boolean("visible", e.isVisible);
        m.integer("max", e.maxPlayers)
            .integer("playerTtl", e.playerTtlMs)
            .integer("emptyTtl", e.emptyRoomTtlMs);
        writeTable(m.field("props"), e.properties);
        writeStrings(m.field("lobby"), e.lobbyProperties);
        m.text("scene", e.scene);
        // The array header and the member maps go to the same string through different writers, so
        // nothing may be written between them. The loop must emit exactly as many maps as the
        // header announced; an empty room list still writes a header of 0.
        m.field("members").arrayHeader(e.members.size());
        for (const auto& member : e.members)
            writeMember(out, member);
        m.number("time", e.serverTime).boolean("rejoin", e.isRejoin).boolean("creator", e.isCreator);
        m.integer("missed", e.missed).integer("seq", e.seq);
    }
    void operator()(const ErrorEvent& e) {
        MapOut(out, "error", 3)
            .integer("rid", e.requestId)
            .text("code", errorCodeName(e.code))
            .text("msg", e.message);
    }
    void operator()(const RoomPropertiesEvent& e) {
        MapOut m(out, "roomProps", 3);
        m.integer("by", e.writer).integer("seq", e.seq);
        writeProps(m.field("props"), e.properties);
    }
    void operator()(const PlayerPropertiesEvent& e) {
        MapOut m(out, "playerProps", 4);
        m.integer("actor", e.actor).integer("by", e.writer).integer("seq", e.seq);
        writeProps(m.field("props"), e.properties);
    }
    void operator()(const PlayerEnteredEvent& e) {
        MapOut m(out, "entered", 3);
        m.boolean("rejoin", e.isRejoin).integer("seq", e.seq);
        // Writes just the key; the returned writer isn't needed because writeMember appends the
        // value straight to the same string. The two calls must stay adjacent.
        m.field("member");
        writeMember(out, e.member);
    }
    void operator()(const PlayerLeftEvent& e) {
        MapOut(out, "playerLeft", 3)
            .integer("actor", e.actor)
            .boolean("inactive", e.becameInactive)
            .integer("seq", e.seq);
    }
    void operator()(const MasterChangedEvent& e) {
        MapOut(out, "master", 2).integer("actor", e.actor).integer("seq", e.seq);
    }
    void operator()(const RoomFlagsEvent& e) {
        MapOut(out, "flags", 3)
            .boolean("open", e.isOpen)
            .boolean("visible", e.isVisible)
            .integer("seq", e.seq);
    }
    void operator()(const SceneEvent& e) {
        MapOut(out, "scene", 3).text("scene", e.scene).integer("by", e.writer).integer("seq", e.seq);
    }
    void operator()(const LeftRoomEvent& e) { MapOut(out, "leftRoom", 1).integer("rid", e.requestId); }
    void operator()(const RedirectEvent& e) {
        MapOut(out, "redirect", 4)
            .integer("rid", e.requestId)
            .text("url", e.url)
            .text("room", e.room)
            .text("ticket", e.ticket);
    }
    void operator()(const TimeEvent& e) {
        MapOut(out, "time", 2).number("ct", e.clientTime).number("st", e.serverTime);
    }
};

} // namespace

// Appends to "out" without clearing it. Encoding two requests into one string gives a frame that
// decodeRequests reads back as two, in the same order. No size limit is applied at this point.
void encodeRequest(const Request& request, std::string& out) {
    std::visit(RequestEncoder{out}, request);
}
// Appends in the same way, which is what allows many events to share a frame for decodeEvents.
void encodeEvent(const Event& event, std::string& out) {
    std::visit(EventEncoder{out}, event);
}

// ---- decoding helpers -----------------------------------------------------------------------
namespace {

// Shorthand for a malformed message. Values over a size limit use TooLarge instead, and property
// values of the wrong type use BadType, so the sender can tell these cases apart.
Error bad(std::string message) {
    return makeError(ErrorCode::BadMessage, std::move(message));
}

// Field access on one decoded message map. Missing optional fields take their defaults.
class Fields {
  public:
    // Keeps a reference, not a copy: the node must outlive this object. The decoders meet this by
    // building it on the stack over a node their caller still holds.
    explicit Fields(const Node& map) : m_map(map) {}

    // Without a fallback the field is required. A fallback covers absence alone: a field that is
    // present with the wrong type or range is still an error, not the default.
    Result<std::int32_t> integer(std::string_view key, std::optional<std::int32_t> fallback = {}) const {
        const Node* n = m_map.find(key);
        if (!n)
            return fallback ? Result<std::int32_t>(*fallback) : bad(missing(key));
        // The unsigned flag is tested before the signed value is compared, since n->integer isn't
        // meaningful as a range check for such numbers. The int32 limits themselves pass:
        // 2147483647 is accepted, 2147483648 is refused.
        if (n->kind != Kind::Int || n->isUnsignedBig || n->integer < INT32_MIN || n->integer > INT32_MAX)
            return bad("field \"" + std::string(key) + "\" must be an int32");
        return static_cast<std::int32_t>(n->integer);
    }
    // A room event counter: a non-negative integer of up to 63 bits; absent is 0.
    Result<std::int64_t> counter(std::string_view key) const {
        const Node* n = m_map.find(key);
        if (!n)
            return std::int64_t{0};
        if (n->kind != Kind::Int || n->isUnsignedBig || n->integer < 0)
            return bad("field \"" + std::string(key) + "\" must be a non-negative integer");
        return n->integer;
    }
    Result<bool> boolean(std::string_view key, std::optional<bool> fallback = {}) const {
        const Node* n = m_map.find(key);
        if (!n)
            return fallback ? Result<bool>(*fallback) : bad(missing(key));
        if (n->kind != Kind::Bool)
            return bad("field \"" + std::string(key) + "\" must be a bool");
        return n->boolean;
    }
    // Gives nullopt both for an absent field and for one of the wrong type. A caller that must
    // tell these apart has to look at node() as well, as the "setFlags" branch does.
    std::optional<bool> optionalBool(std::string_view key) const {
        const Node* n = m_map.find(key);
        return n && n->kind == Kind::Bool ? std::optional<bool>(n->boolean) : std::nullopt;
    }
    // Times: any number kind is accepted, they are not property values.
    Result<double> number(std::string_view key) const {
        const Node* n = m_map.find(key);
        if (!n)
            return bad(missing(key));
        if (n->kind == Kind::Float32 || n->kind == Kind::Float64)
            return n->number;
        // An integer time such as 5 is read as 5.0. Beyond 2^53 a double can't hold every integer,
        // so very large ones are rounded.
        if (n->kind == Kind::Int && !n->isUnsignedBig)
            return static_cast<double>(n->integer);
        return bad("field \"" + std::string(key) + "\" must be a number");
    }
    // The limit counts bytes, not characters, and a text of exactly maxBytes passes. With
    // "required" false an absent field becomes an empty string, so the caller can't tell it from
    // one sent empty.
    Result<std::string> text(std::string_view key, std::size_t maxBytes, bool required = true) const {
        const Node* n = m_map.find(key);
        if (!n)
            return required ? Result<std::string>(bad(missing(key))) : Result<std::string>(std::string());
        if (n->kind != Kind::String)
            return bad("field \"" + std::string(key) + "\" must be a string");
        if (n->text.size() > maxBytes)
            return makeError(ErrorCode::TooLarge, "field \"" + std::string(key) + "\" too long");
        return n->text;
    }
    // Raw access for maps, arrays and presence tests; null means the key is absent. The pointer is
    // into the message node and mustn't be kept past it.
    const Node* node(std::string_view key) const { return m_map.find(key); }

  private:
    static std::string missing(std::string_view key) { return "missing field \"" + std::string(key) + "\""; }
    const Node& m_map;
};

// A key given twice in one message would leave the receiver to guess which one counts.
std::optional<Error> checkRepeatedKeys(const Node& map) {
    // The views point into the map's own nodes, so no text is copied, and they are valid as long
    // as the map is. Items alternate key, value, hence the step of 2 below; keys that aren't
    // strings are skipped.
    std::vector<std::string_view> keys;
    keys.reserve(map.mapSize());
    for (std::size_t i = 0; i < map.items.size(); i += 2)
        if (map.items[i].kind == Kind::String)
            keys.push_back(map.items[i].text);
    // Sorting brings equal keys together, so one pass over neighbours finds a repeat: "rid", "t",
    // "rid" becomes "rid", "rid", "t". This looks at the top level of the message; property maps
    // and auth params make their own test.
    std::sort(keys.begin(), keys.end());
    auto repeated = std::adjacent_find(keys.begin(), keys.end());
    if (repeated == keys.end())
        return std::nullopt;
    return bad("key \"" + std::string(*repeated) + "\" repeated");
}

// Accepts just the three types that writeValue can produce. An integer is never narrowed silently:
// 3000000000 is refused as BadType. A float64 falls to the default branch, even when its value
// would fit a float32. The key is passed in for the error text.
Result<Value> decodeValue(const Node& n, const std::string& key) {
    switch (n.kind) {
    case Kind::Int:
        if (n.isUnsignedBig || n.integer < INT32_MIN || n.integer > INT32_MAX)
            return makeError(ErrorCode::BadType, "value of \"" + key + "\" is outside int32");
        return Value(static_cast<std::int32_t>(n.integer));
    case Kind::Float32:
        return Value(static_cast<float>(n.number));
    case Kind::String:
        if (n.text.size() > limits::maxStringValueBytes)
            return makeError(ErrorCode::TooLarge, "value of \"" + key + "\" too long");
        return Value(n.text);
    default:
        return makeError(ErrorCode::BadType, "value of \"" + key + "\" must be int32, float32 or string");
    }
}

// Reads a property map into a list that keeps the sender's order. An absent node is an empty list
// unless "required" is set, and an error otherwise. "isTable" selects which limits apply: those of
// a whole table, or those of a single write.
Result<PropertyList> decodeProps(const Node* n, bool required, std::string_view field, bool isTable = false) {
    if (!n)
        return required ? Result<PropertyList>(bad("missing field \"" + std::string(field) + "\""))
                        : PropertyList{};
    if (n->kind != Kind::Map)
        return bad("field \"" + std::string(field) + "\" must be a map");
    PropertyList list;
    list.reserve(n->mapSize());
    // Views into the node's texts, which stay put while the list grows. Views into the list's own
    // strings could dangle when it reallocates.
    std::set<std::string_view> seen;
    for (std::size_t i = 0; i < n->items.size(); i += 2) {
        const Node& k = n->items[i];
        if (k.kind != Kind::String)
            return bad("property keys must be strings");
        if (!seen.insert(k.text).second)
            return bad("property key \"" + k.text + "\" repeated");
        NEXO_TRY(value, decodeValue(n->items[i + 1], k.text));
        list.emplace_back(k.text, std::move(value));
    }
    // A full table may hold more than one write could carry, so it is held to maxKeysPerTable in
    // place of checkWrite. String values were already measured by decodeValue in both cases.
    if (isTable) {
        if (list.size() > limits::maxKeysPerTable)
            return makeError(ErrorCode::TooLarge, "too many keys in a table");
    } else if (auto problem = checkWrite(list)) {
        return *problem;
    }
    return list;
}

// Used for state snapshots, the room's and a member's properties. An absent field gives an empty
// table. Repeated keys are refused by decodeProps before the merge, so no entry can hide another.
Result<Table> decodeTable(const Node* n, std::string_view field) {
    NEXO_TRY(list, decodeProps(n, false, field, true));
    Table table;
    mergeInto(table, list);
    return table;
}

// An absent node is an empty list, not an error. The count is tested before any entry is copied,
// and each entry's size before it is added. Order and duplicates are kept.
Result<std::vector<std::string>> decodeStrings(const Node* n, std::size_t maxCount, std::size_t maxBytes) {
    std::vector<std::string> out;
    if (!n)
        return out;
    if (n->kind != Kind::Array)
        return bad("expected an array of strings");
    if (n->items.size() > maxCount)
        return makeError(ErrorCode::TooLarge, "too many entries");
    for (const Node& item : n->items) {
        if (item.kind != Kind::String)
            return bad("expected an array of strings");
        if (item.text.size() > maxBytes)
            return makeError(ErrorCode::TooLarge, "entry too long");
        out.push_back(item.text);
    }
    return out;
}

// Takes a pointer so that an absent "member" field, which arrives as null, and a value of another
// kind end in the same error.
Result<MemberInfo> decodeMember(const Node* n) {
    if (!n || n->kind != Kind::Map)
        return bad("member must be a map");
    Fields f(*n);
    MemberInfo m;
    NEXO_TRY(actor, f.integer("actor"));
    NEXO_TRY(nick, f.text("nick", limits::maxNameBytes));
    NEXO_TRY(uid, f.text("uid", limits::maxIdentityBytes));
    // The defaults for "active" and "verified" differ on purpose of meaning: a member sent without
    // these fields counts as present, but not as verified.
    NEXO_TRY(active, f.boolean("active", true));
    NEXO_TRY(props, decodeTable(f.node("props"), "props"));
    NEXO_TRY(verified, f.boolean("verified", false));
    m.actor = actor, m.nickname = nick, m.userId = uid, m.isActive = active, m.properties = std::move(props);
    m.isVerified = verified;
    return m;
}

// ---- request decoding -----------------------------------------------------------------------
Result<Request> decodeConnect(const Fields& f) {
    ConnectRequest r;
    NEXO_TRY(app, f.text("app", limits::maxNameBytes));
    NEXO_TRY(nick, f.text("nick", limits::maxNameBytes));
    NEXO_TRY(uid, f.text("uid", limits::maxUserIdBytes));
    // Optional: absent or empty is treated as "guest" below. Any other unknown name is refused, so
    // a misspelt type doesn't quietly turn into a guest login.
    NEXO_TRY(auth, f.text("auth", limits::maxNameBytes, false));
    r.appVersion = app, r.nickname = nick, r.userId = uid;
    if (auth == "facebook")
        r.authType = AuthType::Facebook;
    else if (auth.empty() || auth == "guest")
        r.authType = AuthType::Guest;
    else
        return bad("unknown auth type \"" + auth + "\"");
    // Without "params" the map stays empty. The number of pairs is checked before the loop, and
    // the sizes of key and value before either is stored.
    if (const Node* params = f.node("params")) {
        if (params->kind != Kind::Map)
            return bad("field \"params\" must be a map");
        if (params->mapSize() > limits::maxAuthParams)
            return makeError(ErrorCode::TooLarge, "too many auth params");
        for (std::size_t i = 0; i < params->items.size(); i += 2) {
            const Node& k = params->items[i];
            const Node& v = params->items[i + 1];
            if (k.kind != Kind::String || v.kind != Kind::String)
                return bad("auth params are strings");
            if (k.text.size() > limits::maxKeyBytes || v.text.size() > limits::maxAuthParamBytes)
                return makeError(ErrorCode::TooLarge, "auth param too long");
            // emplace leaves an existing entry untouched and reports false, which is how a
            // repeated key is found. The message's own repeat check doesn't look inside this map.
            if (!r.authParams.emplace(k.text, v.text).second)
                return bad("auth param \"" + k.text + "\" repeated");
        }
    }
    return Request(std::move(r));
}

Result<Request> decodeCreate(const Fields& f) {
    CreateRoomRequest r;
    RoomOptions& o = r.options;
    // The locals are read first and copied into the request at the end, after the range checks. A
    // field of the wrong type is thus reported before one that is out of range.
    NEXO_TRY(rid, f.integer("rid", 0));
    NEXO_TRY(max, f.integer("max", 2));
    NEXO_TRY(open, f.boolean("open", true));
    NEXO_TRY(visible, f.boolean("visible", true));
    NEXO_TRY(playerTtl, f.integer("playerTtl", 0));
    NEXO_TRY(emptyTtl, f.integer("emptyTtl", 0));
    NEXO_TRY(alwaysNew, f.boolean("alwaysNew", false));
    NEXO_TRY(props, decodeProps(f.node("props"), false, "props"));
    NEXO_TRY(lobby, decodeStrings(f.node("lobby"), limits::maxLobbyKeys, limits::maxKeyBytes));
    // Both ends are allowed: 1 passes, 0 doesn't. This error text and the one below spell their
    // bounds out as literals, so they must be edited too when the constants in limits change.
    if (max < 1 || max > limits::maxPlayersLimit)
        return bad("\"max\" must be 1 to 32");
    if (playerTtl < 0 || playerTtl > limits::maxTtlMs || emptyTtl < 0 || emptyTtl > limits::maxTtlMs)
        return bad("time-to-live must be 0 to 3600000 ms");
    r.requestId = rid;
    o.maxPlayers = max, o.isOpen = open, o.isVisible = visible, o.playerTtlMs = playerTtl;
    o.emptyRoomTtlMs = emptyTtl, o.alwaysNew = alwaysNew, o.properties = std::move(props);
    o.lobbyProperties = std::move(lobby);
    return Request(std::move(r));
}

// Dispatches on "t" after the repeat check, so that no field, "t" included, can have two values.
// Fields that a branch doesn't ask for are ignored, which lets a peer send extra ones.
Result<Request> decodeRequest(const Node& n) {
    if (n.kind != Kind::Map)
        return bad("a message must be a map");
    if (auto repeated = checkRepeatedKeys(n))
        return *repeated;
    Fields f(n);
    NEXO_TRY(type, f.text("t", 32));
    if (type == "connect")
        return decodeConnect(f);
    if (type == "create")
        return decodeCreate(f);
    if (type == "joinRandom") {
        JoinRandomRequest r;
        NEXO_TRY(rid, f.integer("rid", 0));
        NEXO_TRY(max, f.integer("max", 0));
        NEXO_TRY(expect, decodeProps(f.node("expect"), false, "expect"));
        r.requestId = rid, r.maxPlayers = max, r.expected = std::move(expect);
        return Request(std::move(r));
    }
    if (type == "rejoin") {
        RejoinRequest r;
        NEXO_TRY(rid, f.integer("rid", 0));
        NEXO_TRY(room, f.text("room", limits::maxNameBytes));
        NEXO_TRY(actor, f.integer("actor"));
        NEXO_TRY(secret, f.text("secret", limits::maxNameBytes));
        r.requestId = rid, r.room = room, r.actor = actor, r.secret = secret;
        // counter() returns 0 for an absent field, so presence is tested first. Otherwise a client
        // that sent no "last" would look like one that had sent 0.
        if (f.node("last")) {
            NEXO_TRY(last, f.counter("last"));
            r.lastSeq = last;
        }
        return Request(std::move(r));
    }
    if (type == "join") {
        JoinRoomRequest r;
        NEXO_TRY(rid, f.integer("rid", 0));
        NEXO_TRY(room, f.text("room", limits::maxNameBytes));
        NEXO_TRY(ticket, f.text("ticket", limits::maxNameBytes));
        r.requestId = rid, r.room = room, r.ticket = ticket;
        return Request(std::move(r));
    }
    if (type == "leave") {
        NEXO_TRY(rid, f.integer("rid", 0));
        NEXO_TRY(inactive, f.boolean("inactive", false));
        return Request(LeaveRequest{rid, inactive});
    }
    if (type == "setRoom") {
        NEXO_TRY(rid, f.integer("rid", 0));
        NEXO_TRY(props, decodeProps(f.node("props"), true, "props"));
        // The condition obeys the limits of a write: as many keys, keys and values as long.
        NEXO_TRY(expect, decodeProps(f.node("expect"), false, "expect"));
        // These braces fill the struct by position, here with rid last, so reordering members in
        // the header would change what is stored where. The same holds for the other brace-built
        // messages in both decoders.
        return Request(SetRoomPropertiesRequest{std::move(props), std::move(expect), rid});
    }
    if (type == "setPlayer") {
        NEXO_TRY(actor, f.integer("actor"));
        NEXO_TRY(props, decodeProps(f.node("props"), true, "props"));
        return Request(SetPlayerPropertiesRequest{actor, std::move(props)});
    }
    if (type == "setFlags") {
        // optionalBool alone would turn a value such as 1 into "not given" and drop the change
        // without a word. The presence test makes it an error, while a truly absent flag stays
        // nullopt and means no change was asked for.
        if (f.node("open") && !f.optionalBool("open"))
            return bad("field \"open\" must be a bool");
        if (f.node("visible") && !f.optionalBool("visible"))
            return bad("field \"visible\" must be a bool");
        return Request(SetRoomFlagsRequest{f.optionalBool("open"), f.optionalBool("visible")});
    }
    if (type == "loadScene") {
        NEXO_TRY(scene, f.text("scene", limits::maxNameBytes));
        return Request(LoadSceneRequest{scene});
    }
    if (type == "time") {
        NEXO_TRY(ct, f.number("ct"));
        return Request(TimeRequest{ct});
    }
    return bad("unknown request type \"" + type + "\"");
}

// ---- event decoding -------------------------------------------------------------------------
Result<Event> decodeJoined(const Fields& f) {
    // Optional fields fall back to neutral values, while "room", "actor", "time" and "members"
    // must be there: without them the snapshot can't be used. Members are collected one by one,
    // and one bad member fails the whole event.
    JoinedEvent e;
    NEXO_TRY(rid, f.integer("rid", 0));
    NEXO_TRY(room, f.text("room", limits::maxNameBytes));
    NEXO_TRY(actor, f.integer("actor"));
    NEXO_TRY(secret, f.text("secret", limits::maxNameBytes, false));
    NEXO_TRY(master, f.integer("master", 0));
    NEXO_TRY(open, f.boolean("open", true));
    NEXO_TRY(visible, f.boolean("visible", true));
    NEXO_TRY(max, f.integer("max", 0));
    NEXO_TRY(playerTtl, f.integer("playerTtl", 0));
    NEXO_TRY(emptyTtl, f.integer("emptyTtl", 0));
    NEXO_TRY(props, decodeTable(f.node("props"), "props"));
    NEXO_TRY(lobby, decodeStrings(f.node("lobby"), limits::maxLobbyKeys, limits::maxKeyBytes));
    NEXO_TRY(scene, f.text("scene", limits::maxNameBytes, false));
    NEXO_TRY(time, f.number("time"));
    NEXO_TRY(rejoin, f.boolean("rejoin", false));
    NEXO_TRY(creator, f.boolean("creator", false));
    NEXO_TRY(missed, f.integer("missed", 0));
    NEXO_TRY(seq, f.counter("seq"));
    const Node* members = f.node("members");
    if (!members || members->kind != Kind::Array)
        return bad("field \"members\" must be an array");
    for (const Node& m : members->items) {
        NEXO_TRY(member, decodeMember(&m));
        e.members.push_back(std::move(member));
    }
    e.requestId = rid, e.room = room, e.actor = actor, e.secret = secret, e.masterActor = master;
    e.isOpen = open, e.isVisible = visible, e.maxPlayers = max, e.playerTtlMs = playerTtl;
    e.emptyRoomTtlMs = emptyTtl, e.properties = std::move(props), e.lobbyProperties = std::move(lobby);
    e.scene = scene, e.serverTime = time, e.isRejoin = rejoin, e.isCreator = creator, e.missed = missed;
    e.seq = seq;
    return Event(std::move(e));
}

Result<Event> decodeEvent(const Node& n) {
    if (n.kind != Kind::Map)
        return bad("a message must be a map");
    if (auto repeated = checkRepeatedKeys(n))
        return *repeated;
    Fields f(n);
    NEXO_TRY(type, f.text("t", 32));
    // Handled before the common "seq" read below, as decodeJoined reads that field itself.
    if (type == "joined")
        return decodeJoined(f);
    // Read once for the branches that carry it. An absent counter is 0, so events without one,
    // such as "connected" or "time", pass; but a malformed "seq" is refused whatever the type,
    // before the type name is even checked.
    NEXO_TRY(seq, f.counter("seq"));
    if (type == "roomProps") {
        NEXO_TRY(by, f.integer("by", 0));
        NEXO_TRY(props, decodeProps(f.node("props"), true, "props"));
        return Event(RoomPropertiesEvent{by, std::move(props), seq});
    }
    if (type == "playerProps") {
        NEXO_TRY(actor, f.integer("actor"));
        NEXO_TRY(by, f.integer("by", 0));
        NEXO_TRY(props, decodeProps(f.node("props"), true, "props"));
        return Event(PlayerPropertiesEvent{actor, by, std::move(props), seq});
    }
    if (type == "connected") {
        NEXO_TRY(uid, f.text("uid", limits::maxIdentityBytes));
        NEXO_TRY(time, f.number("time"));
        return Event(ConnectedEvent{uid, time});
    }
    if (type == "error") {
        NEXO_TRY(rid, f.integer("rid", 0));
        NEXO_TRY(code, f.text("code", 32));
        NEXO_TRY(msg, f.text("msg", 1024, false));
        // An error name this side doesn't know still gives an ErrorEvent, with BadMessage as its
        // code and the sender's text kept. Failing here would lose the whole frame over a code
        // added by a newer peer.
        auto parsed = errorCodeFromName(code);
        return Event(ErrorEvent{rid, parsed.value_or(ErrorCode::BadMessage), msg});
    }
    if (type == "entered") {
        NEXO_TRY(member, decodeMember(f.node("member")));
        NEXO_TRY(rejoin, f.boolean("rejoin", false));
        return Event(PlayerEnteredEvent{std::move(member), rejoin, seq});
    }
    if (type == "playerLeft") {
        NEXO_TRY(actor, f.integer("actor"));
        NEXO_TRY(inactive, f.boolean("inactive", false));
        return Event(PlayerLeftEvent{actor, inactive, seq});
    }
    if (type == "master") {
        NEXO_TRY(actor, f.integer("actor"));
        return Event(MasterChangedEvent{actor, seq});
    }
    if (type == "flags") {
        // Both flags are required here, unlike in the "setFlags" request: the event states the
        // resulting pair, the request just the changes.
        NEXO_TRY(open, f.boolean("open"));
        NEXO_TRY(visible, f.boolean("visible"));
        return Event(RoomFlagsEvent{open, visible, seq});
    }
    if (type == "scene") {
        NEXO_TRY(scene, f.text("scene", limits::maxNameBytes));
        NEXO_TRY(by, f.integer("by", 0));
        return Event(SceneEvent{scene, by, seq});
    }
    if (type == "leftRoom") {
        NEXO_TRY(rid, f.integer("rid", 0));
        return Event(LeftRoomEvent{rid});
    }
    if (type == "redirect") {
        NEXO_TRY(rid, f.integer("rid", 0));
        NEXO_TRY(url, f.text("url", 256));
        NEXO_TRY(room, f.text("room", limits::maxNameBytes));
        NEXO_TRY(ticket, f.text("ticket", limits::maxNameBytes, false));
        return Event(RedirectEvent{rid, url, room, ticket});
    }
    if (type == "time") {
        NEXO_TRY(ct, f.number("ct"));
        NEXO_TRY(st, f.number("st"));
        return Event(TimeEvent{ct, st});
    }
    return bad("unknown event type \"" + type + "\"");
}

// All or nothing: an error in the third message discards the two decoded before it, so a caller
// never acts on part of a frame.
template <typename T, typename DecodeOne>
Result<std::vector<T>> decodeFrame(std::string_view frame, DecodeOne decodeOne) {
    // The loop below would turn an empty frame into a successful empty list, so it needs its own
    // test.
    if (frame.empty())
        return makeError(ErrorCode::BadFrame, "empty frame");
    if (frame.size() > limits::maxFrameBytes)
        return makeError(ErrorCode::TooLarge, "frame too large");
    const msgpack::ReadLimits readLimits{limits::maxDepth, limits::maxContainerItems};
    std::vector<T> out;
    std::size_t offset = 0;
    while (offset < frame.size()) {
        // readOne moves "offset" past the message it read, which both finds the next one and ends
        // the loop once it reaches the frame's size. There is no separator or message count
        // between messages.
        NEXO_TRY(node, msgpack::readOne(frame, offset, readLimits));
        NEXO_TRY(message, decodeOne(node));
        out.push_back(std::move(message));
    }
    return out;
}

} // namespace

Result<std::vector<Request>> decodeRequests(std::string_view frame) {
    return decodeFrame<Request>(frame, decodeRequest);
}

// Events are not bound by maxFrameBytes: the server coalesces many into one frame. The client
// protects itself with its own transport limit instead.
Result<std::vector<Event>> decodeEvents(std::string_view frame) {
    if (frame.empty())
        return makeError(ErrorCode::BadFrame, "empty frame");
    // The same loop as decodeFrame, with 4096 as the container limit in place of
    // limits::maxContainerItems and no test of the frame's size. A change to how messages are
    // walked belongs in both.
    const msgpack::ReadLimits readLimits{limits::maxDepth, 4096};
    std::vector<Event> out;
    std::size_t offset = 0;
    while (offset < frame.size()) {
        NEXO_TRY(node, msgpack::readOne(frame, offset, readLimits));
        NEXO_TRY(message, decodeEvent(node));
        out.push_back(std::move(message));
    }
    return out;
}

// ---- checks ---------------------------------------------------------------------------------
std::optional<Error> checkWrite(const PropertyList& properties) {
    // Returns the first problem, or nullopt when the list is fine, as an empty list is. The limits
    // are inclusive. Repeated keys aren't looked for here; decodeProps does that.
    if (properties.size() > limits::maxKeysPerWrite)
        return makeError(ErrorCode::TooLarge, "too many keys in one write");
    for (const auto& [key, value] : properties) {
        if (key.empty())
            return makeError(ErrorCode::BadMessage, "empty property key");
        if (key.size() > limits::maxKeyBytes)
            return makeError(ErrorCode::TooLarge, "property key too long");
        // decodeValue has already made this test for lists that came off the wire; here it covers
        // lists built in memory. Numbers have a fixed size and need none.
        if (auto s = std::get_if<std::string>(&value); s && s->size() > limits::maxStringValueBytes)
            return makeError(ErrorCode::TooLarge, "value of \"" + key + "\" too long");
    }
    return std::nullopt;
}

// Adds up the content, not the encoded size: MessagePack's headers are left out. A string counts
// its bytes, an int32 or float counts 4. For {"hp": 100, "map": "de"} that is 2 + 4 + 3 + 2 = 11;
// an empty table gives 0.
std::size_t tableBytes(const Table& table) {
    std::size_t bytes = 0;
    for (const auto& [key, value] : table)
        bytes += key.size() +
                 (std::holds_alternative<std::string>(value) ? std::get<std::string>(value).size() : 4);
    return bytes;
}

} // namespace nexo
