/*
 * Converts requests and events between their C++ variants and MsgPack maps. Encoding visits the
 * variant, looks up the description of the alternative it holds and writes the fields that apply.
 * Decoding splits a frame into successive nodes, refuses repeated top-level keys, picks a decoder
 * by the text under "t", fills a default-constructed struct field by field and then runs the
 * description's cross-field check. Limits and checks apply while decoding; the encoder writes what
 * it is given. The first error ends the decoding of the whole frame and comes back as a Result.
 * The descriptions and decoder tables are compile-time constants, so calls share no mutable state.
 */
#include "nexo/protocol/Codec.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <type_traits>
#include <utility>

#include "nexo/protocol/Limits.h"
#include "nexo/protocol/MsgPack.h"

// Each message is described once, as a list of fields (key, member, kind, optional or not), and
// one encoder and one decoder work from that list: the map's field count, the order of its keys
// and what the decoder requires all come from the same place.
//
// Index: names | field kinds | message descriptions | members | requests | events | encoding and
// decoding | checks.

namespace nexo {

using msgpack::Kind;
using msgpack::Node;
using msgpack::Writer;

// ---- names ----------------------------------------------------------------------------------
namespace {

// Indexed by the numeric value of ErrorCode, so the order here has to follow the enum's order
// exactly. A code inserted in the middle of the enum needs its name inserted at the same position,
// or the codes after it go out under the wrong names.
constexpr std::string_view errorNames[] = {
    "badFrame",         "badMessage", "badType",     "tooLarge",        "flood",         "notConnected",
    "alreadyConnected", "authFailed", "noMatch",     "notInRoom",       "alreadyInRoom", "notMember",
    "noSuchActor",      "noSuchRoom", "roomFull",    "roomClosed",      "rejoinRefused", "slowConsumer",
    "shuttingDown",     "roomLimit",  "unavailable", "conditionFailed", "overloaded"};

} // namespace

// The bounds test turns a value outside the table into "badMessage" instead of reading past the
// array. A negative value becomes a huge size_t in the cast and is caught by the same test.
std::string_view errorCodeName(ErrorCode code) {
    const auto i = static_cast<std::size_t>(code);
    return i < std::size(errorNames) ? errorNames[i] : "badMessage";
}

// The inverse of errorCodeName: the position of the match is the enum value. An unknown name gives
// nullopt, which leaves the choice of a fallback to the caller; ErrorCodeKind picks BadMessage.
std::optional<ErrorCode> errorCodeFromName(std::string_view name) {
    for (std::size_t i = 0; i < std::size(errorNames); ++i)
        if (errorNames[i] == name)
            return static_cast<ErrorCode>(i);
    return std::nullopt;
}

// ---- field kinds ----------------------------------------------------------------------------
// A kind is how one field's value goes on the wire: `write(Writer&, const T&)`, and
// `read(const Node&, key, T&)` for a field that is present (what absence means is the message
// description's business). A kind whose value can be absent in memory (a std::optional) also says
// `isWritten(const T&)`; the field is then left out of the map.
namespace {

// For values of the wrong shape, type or range. Exceeded size limits are reported as TooLarge
// instead, and property values of a wrong type as BadType, so a peer can tell the cases apart.
Error bad(std::string message) {
    return makeError(ErrorCode::BadMessage, std::move(message));
}

std::string quoted(std::string_view key) {
    return "field \"" + std::string(key) + "\"";
}

struct Int32Kind {
    void write(Writer& w, std::int32_t v) const { w.integer(v); }
    Result<void> read(const Node& n, std::string_view key, std::int32_t& out) const {
        // The range is tested before the narrowing cast, which would otherwise yield a different
        // number: 2147483647 passes, 2147483648 is refused. n.integer is used only when
        // isUnsignedBig is clear, a rule the other integer readers keep too.
        if (n.kind != Kind::Int || n.isUnsignedBig || n.integer < INT32_MIN || n.integer > INT32_MAX)
            return bad(quoted(key) + " must be an int32");
        out = static_cast<std::int32_t>(n.integer);
        return {};
    }
};

// A room event counter: a non-negative integer of up to 63 bits.
struct CounterKind {
    void write(Writer& w, std::int64_t v) const { w.integer(v); }
    Result<void> read(const Node& n, std::string_view key, std::int64_t& out) const {
        // Refusing isUnsignedBig as well as negatives keeps the result within the non-negative
        // half of int64, so 0 is the lowest counter accepted.
        if (n.kind != Kind::Int || n.isUnsignedBig || n.integer < 0)
            return bad(quoted(key) + " must be a non-negative integer");
        out = n.integer;
        return {};
    }
};

struct BoolKind {
    void write(Writer& w, bool v) const { w.boolean(v); }
    Result<void> read(const Node& n, std::string_view key, bool& out) const {
        if (n.kind != Kind::Bool)
            return bad(quoted(key) + " must be a bool");
        out = n.boolean;
        return {};
    }
};

// Times: written as float64, and any number kind is accepted; they are not property values.
struct NumberKind {
    void write(Writer& w, double v) const { w.float64(v); }
    Result<void> read(const Node& n, std::string_view key, double& out) const {
        // Both float widths and plain integers end up as a double. An integer beyond 2^53 may be
        // rounded by the cast, since a double has 53 bits of precision.
        if (n.kind == Kind::Float32 || n.kind == Kind::Float64)
            out = n.number;
        else if (n.kind == Kind::Int && !n.isUnsignedBig)
            out = static_cast<double>(n.integer);
        else
            return bad(quoted(key) + " must be a number");
        return {};
    }
};

struct TextKind {
    // Counted in bytes, not characters: a UTF-8 letter of two bytes uses up two. Only read()
    // applies it; write() sends a longer text unchanged.
    std::size_t maxBytes;
    void write(Writer& w, std::string_view v) const { w.string(v); }
    Result<void> read(const Node& n, std::string_view key, std::string& out) const {
        if (n.kind != Kind::String)
            return bad(quoted(key) + " must be a string");
        if (n.text.size() > maxBytes)
            return makeError(ErrorCode::TooLarge, quoted(key) + " too long");
        out = n.text;
        return {};
    }
};

// A value that may be absent in memory: written only when it holds one.
template <typename K> struct MaybeKind {
    K kind;
    // Field::isWritten detects this method at compile time. Kinds without it are taken to have a
    // value to write.
    template <typename T> bool isWritten(const std::optional<T>& v) const { return v.has_value(); }
    // Dereferences without a test, so it may be called only after isWritten() has returned true.
    // writeFields keeps to that order.
    template <typename T> void write(Writer& w, const std::optional<T>& v) const { kind.write(w, *v); }
    template <typename T>
    Result<void> read(const Node& n, std::string_view key, std::optional<T>& out) const {
        // Read into a local first, so that a failed read leaves `out` empty rather than holding a
        // half-read value.
        T value{};
        ZV_TRY(kind.read(n, key, value));
        out = value;
        return {};
    }
};

// Handles exactly three alternatives. The last branch uses std::get, which throws if the value
// holds anything but a string, so a new alternative of Value needs its own branch here and a case
// in decodeValue.
void writeValue(Writer& w, const Value& v) {
    if (auto i = std::get_if<std::int32_t>(&v))
        w.integer(*i);
    else if (auto f = std::get_if<float>(&v))
        w.float32(*f);
    else
        w.string(std::get<std::string>(v));
}

// The node's own kind decides the type of the property, with no conversion between kinds. `key` is
// the property's name, used for the error text.
Result<Value> decodeValue(const Node& n, const std::string& key) {
    switch (n.kind) {
    case Kind::Int:
        // An integer outside int32 is refused rather than turned into a float, so a property never
        // changes type or value on the way.
        if (n.isUnsignedBig || n.integer < INT32_MIN || n.integer > INT32_MAX)
            return makeError(ErrorCode::BadType, "value of \"" + key + "\" is outside int32");
        return Value(static_cast<std::int32_t>(n.integer));
    case Kind::Float32:
        return Value(static_cast<float>(n.number));
    case Kind::String:
        if (n.text.size() > limits::maxStringValueBytes)
            return makeError(ErrorCode::TooLarge, "value of \"" + key + "\" too long");
        return Value(n.text);
    // Float64 lands here too: a property sent as a float64 1.0 is refused, although NumberKind
    // would accept the same node for a time.
    default:
        return makeError(ErrorCode::BadType, "value of \"" + key + "\" must be int32, float32 or string");
    }
}

// A property map in the order it was written. A table is held to the table's key count, anything
// else (a write, a condition, a room's initial table) to the limits of one write.
Result<PropertyList> decodeProps(const Node& n, std::string_view key, bool isTable) {
    if (n.kind != Kind::Map)
        return bad(quoted(key) + " must be a map");
    PropertyList list;
    // A map's items alternate key and value, so mapSize() counts pairs while the loop walks items
    // in steps of two. For {"hp": 5, "name": "x"} there are four items, and i takes the values 0
    // and 2.
    list.reserve(n.mapSize());
    // Holds views into the node's strings, not copies. They stay valid because the node is not
    // changed while this function runs.
    std::set<std::string_view> seen;
    for (std::size_t i = 0; i < n.items.size(); i += 2) {
        const Node& k = n.items[i];
        if (k.kind != Kind::String)
            return bad("property keys must be strings");
        // The list is a plain sequence and would take the same key twice. checkRepeatedKeys does
        // not help here, since it looks only at the keys of the message map itself.
        if (!seen.insert(k.text).second)
            return bad("property key \"" + k.text + "\" repeated");
        NEXO_TRY(value, decodeValue(n.items[i + 1], k.text));
        list.emplace_back(k.text, std::move(value));
    }
    if (isTable) {
        if (list.size() > limits::maxKeysPerTable)
            return makeError(ErrorCode::TooLarge, "too many keys in a table");
    } else {
        // Checks the count, each key's length and that no key is empty. Encoded writes do not pass
        // through here, so the limits bind on the receiving side.
        ZV_TRY(checkWrite(list));
    }
    return list;
}

// A write, its condition, or a room's initial table: the limits of one write.
struct WriteKind {
    void write(Writer& w, const PropertyList& props) const {
        // The header announces the number of pairs, and exactly that many must follow, or the
        // reader would take later data for part of this map.
        w.mapHeader(props.size());
        for (const auto& [k, v] : props)
            w.string(k), writeValue(w, v);
    }
    Result<void> read(const Node& n, std::string_view key, PropertyList& out) const {
        // Decoded into a separate list and moved over only on success, so `out` is replaced as a
        // whole or left as it was. The list keeps the order of the wire.
        NEXO_TRY(list, decodeProps(n, key, false));
        out = std::move(list);
        return {};
    }
};

// A stored table (a room's or a member's), ordered by key.
struct TableKind {
    void write(Writer& w, const Table& table) const {
        w.mapHeader(table.size());
        for (const auto& [k, v] : table)
            w.string(k), writeValue(w, v);
    }
    Result<void> read(const Node& n, std::string_view key, Table& out) const {
        NEXO_TRY(list, decodeProps(n, key, true));
        // Decoding gives a list in wire order, while the struct holds a Table; mergeInto carries
        // the pairs over once all of them have been read.
        mergeInto(out, list);
        return {};
    }
};

struct StringsKind {
    std::size_t maxCount;
    std::size_t maxBytes;
    void write(Writer& w, const std::vector<std::string>& list) const {
        w.arrayHeader(list.size());
        for (const auto& s : list)
            w.string(s);
    }
    // The key is not used, so these errors do not name the field. Entries are appended to `out`,
    // which therefore has to start empty; an error part way leaves the earlier entries in it, and
    // the caller then drops the whole message.
    Result<void> read(const Node& n, std::string_view, std::vector<std::string>& out) const {
        if (n.kind != Kind::Array)
            return bad("expected an array of strings");
        if (n.items.size() > maxCount)
            return makeError(ErrorCode::TooLarge, "too many entries");
        for (const Node& item : n.items) {
            if (item.kind != Kind::String)
                return bad("expected an array of strings");
            if (item.text.size() > maxBytes)
                return makeError(ErrorCode::TooLarge, "entry too long");
            out.push_back(item.text);
        }
        return {};
    }
};

// "guest" (also when empty) or "facebook".
struct AuthTypeKind {
    // Every value other than Facebook is written as "guest", so a new AuthType needs a branch here
    // as well as in read().
    void write(Writer& w, AuthType v) const { w.string(v == AuthType::Facebook ? "facebook" : "guest"); }
    Result<void> read(const Node& n, std::string_view key, AuthType& out) const {
        std::string name;
        // Going through TextKind first bounds the length of the name, which the error for an
        // unknown type repeats in full.
        ZV_TRY((TextKind{limits::maxNameBytes}.read(n, key, name)));
        if (name == "facebook")
            out = AuthType::Facebook;
        else if (name.empty() || name == "guest")
            out = AuthType::Guest;
        else
            return bad("unknown auth type \"" + name + "\"");
        return {};
    }
};

struct AuthParamsKind {
    void write(Writer& w, const std::map<std::string, std::string>& params) const {
        w.mapHeader(params.size());
        for (const auto& [k, v] : params)
            w.string(k), w.string(v);
    }
    Result<void> read(const Node& n, std::string_view key, std::map<std::string, std::string>& out) const {
        if (n.kind != Kind::Map)
            return bad(quoted(key) + " must be a map");
        // The count is checked before the loop, so an oversized map is refused before any of its
        // pairs is copied.
        if (n.mapSize() > limits::maxAuthParams)
            return makeError(ErrorCode::TooLarge, "too many auth params");
        for (std::size_t i = 0; i < n.items.size(); i += 2) {
            const Node& k = n.items[i];
            const Node& v = n.items[i + 1];
            if (k.kind != Kind::String || v.kind != Kind::String)
                return bad("auth params are strings");
            if (k.text.size() > limits::maxKeyBytes || v.text.size() > limits::maxAuthParamBytes)
                return makeError(ErrorCode::TooLarge, "auth param too long");
            // emplace leaves an existing entry alone and reports false, which is how a repeated
            // key is noticed. The map sorts by key, so encoding the parameters again may give
            // another order than the one received.
            if (!out.emplace(k.text, v.text).second)
                return bad("auth param \"" + k.text + "\" repeated");
        }
        return {};
    }
};

// An error code by name; a name this side does not know reads as badMessage.
struct ErrorCodeKind {
    void write(Writer& w, ErrorCode v) const { w.string(errorCodeName(v)); }
    Result<void> read(const Node& n, std::string_view key, ErrorCode& out) const {
        std::string name;
        // The cap leaves room for names this side does not know yet; the longest in errorNames,
        // "alreadyConnected", has 16 bytes. A longer text or a value that is not a string still
        // fails the event.
        ZV_TRY((TextKind{32}.read(n, key, name)));
        out = errorCodeFromName(name).value_or(ErrorCode::BadMessage);
        return {};
    }
};

// Kinds without settings need only one constant each. text(), strings() and maybe() build theirs
// per field, because these carry limits or wrap another kind. All are constexpr so that the
// descriptions can be built at compile time.
constexpr Int32Kind int32{};
constexpr CounterKind counter{};
constexpr BoolKind boolean{};
constexpr NumberKind number{};
constexpr WriteKind propertyWrite{};
constexpr TableKind propertyTable{};
constexpr AuthTypeKind authType{};
constexpr AuthParamsKind authParams{};
constexpr ErrorCodeKind errorCode{};
constexpr TextKind text(std::size_t maxBytes) {
    return {maxBytes};
}
constexpr StringsKind strings(std::size_t maxCount, std::size_t maxBytes) {
    return {maxCount, maxBytes};
}
// For struct members that are std::optional. It is separate from Presence: this governs whether a
// value is written, Presence whether the reader insists on the key.
template <typename K> constexpr MaybeKind<K> maybe(K kind) {
    return {kind};
}

// ---- message descriptions -------------------------------------------------------------------
// A message is a map of fields, described once: the key, where the value lives in the struct, its
// kind, and whether it may be absent. Encoding writes the fields in the order given, after "t"
// (the message's type), and counts them from the same list; decoding reads them in that order.
// An optional field that is absent keeps the struct's default, so a message's defaults are the
// ones Messages.h declares.

enum class Presence { Required, Optional };
// Presence matters to decoding only; writeFields never looks at it. An optional field is still
// written, even at its default value, unless its writtenIf or its kind says otherwise.
constexpr Presence required = Presence::Required;
constexpr Presence optional = Presence::Optional;

// Where a field's value lives: a member of the message, or a member of one of its members.
template <typename M, typename T> struct MemberSlot {
    using Message = M;
    // A pointer to member, so one constant description serves every instance of the message. The
    // two overloads of of() give the decoder a writable reference and the encoder a const one.
    T M::*member;
    T& of(M& m) const { return m.*member; }
    const T& of(const M& m) const { return m.*member; }
};

template <typename M, typename Part, typename T> struct PartSlot {
    using Message = M;
    // Two pointers applied in turn: with &R::options and &O::maxPlayers, of(m) is
    // m.options.maxPlayers. This keeps the wire map flat although the struct is nested.
    Part M::*part;
    T Part::*member;
    T& of(M& m) const { return m.*part.*member; }
    const T& of(const M& m) const { return m.*part.*member; }
};

template <typename M, typename Part, typename T>
constexpr PartSlot<M, Part, T> inside(Part M::*part, T Part::*member) {
    return {part, member};
}

// Each combination of slot and kind is a type of its own, so the right read and write are chosen
// at compile time without virtual calls.
template <typename Access, typename K> struct Field {
    using Message = typename Access::Message;
    std::string_view key;
    Access access;
    K kind;
    Presence presence;
    // Null: the field is written whenever its kind has a value for it.
    bool (*writtenIf)(const Message&);

    // writeFields asks this twice for each field, once to count and once to write, so the answer
    // must depend on the message alone and stay the same between the two.
    bool isWritten(const Message& m) const {
        if (writtenIf && !writtenIf(m))
            return false;
        // Tests whether the kind has an isWritten() that accepts this member. Without the `if
        // constexpr`, kinds that lack the method would not compile.
        if constexpr (requires { kind.isWritten(access.of(m)); })
            return kind.isWritten(access.of(m));
        return true;
    }
};

// type_identity_t keeps writtenIf out of template deduction, so M comes from the member pointer
// alone, and a function name or nullptr then simply converts to the pointer type.
template <typename M, typename T, typename K>
constexpr auto field(std::string_view key, T M::*member, K kind, Presence presence = required,
                     std::type_identity_t<bool (*)(const M&)> writtenIf = nullptr) {
    return Field<MemberSlot<M, T>, K>{key, {member}, kind, presence, writtenIf};
}

// The overload for a field reached through inside(). It takes no writtenIf, so such a field is
// left out of the map only if its kind says so.
template <typename M, typename Part, typename T, typename K>
constexpr auto field(std::string_view key, PartSlot<M, Part, T> access, K kind,
                     Presence presence = required) {
    return Field<PartSlot<M, Part, T>, K>{key, access, kind, presence, nullptr};
}

template <typename M, typename... F> struct Description {
    std::string_view type; // the value of "t"; empty for a map inside a message (a member)
    // A tuple rather than an array, because the fields differ in type. Its order is both the order
    // on the wire and the order in which decoding reports errors.
    std::tuple<F...> fields;
    // Rules across fields, checked once all of them are read; may be null.
    Result<void> (*check)(const M&);
};

// M appears in no parameter and has to be named by the caller, as in message<R>(...). The check
// starts as null; a description with a cross-field rule sets it before returning.
template <typename M, typename... F>
constexpr Description<M, F...> message(std::string_view type, F... fields) {
    return {type, {fields...}, nullptr};
}

// Each message's description is a `describe(Of<M>)` below; `descriptionOf<M>` is that description,
// evaluated once, at compile time.
template <typename M> struct Of {};
// describe() is found through the namespace of the Of tag when the template is instantiated, so
// overloads may come after this line. An overload still has to precede its first concrete use: the
// one for MemberInfo stands before MemberKind for that reason.
template <typename M> constexpr auto descriptionOf = describe(Of<M>{});

// A MsgPack map begins with its entry count, so the fields are counted in one pass and written in
// a second. An unconditional setRoom counts "t" and "props" and gives a header of 2; with a
// condition, "rid" and "expect" make it 4.
template <typename M, typename D> void writeFields(Writer& w, const M& m, const D& description) {
    std::size_t count = description.type.empty() ? 0 : 1;
    std::apply([&](const auto&... f) { ((count += f.isWritten(m) ? 1 : 0), ...); }, description.fields);
    w.mapHeader(count);
    if (!description.type.empty())
        w.string("t"), w.string(description.type);
    auto writeOne = [&](const auto& f) {
        if (f.isWritten(m)) {
            w.string(f.key);
            f.kind.write(w, f.access.of(m));
        }
    };
    // A fold over the comma operator runs left to right, which is what makes the keys come out in
    // the order of the description.
    std::apply([&](const auto&... f) { (writeOne(f), ...); }, description.fields);
}

// Fields are looked up by key, so their order on the wire does not matter, and keys the
// description does not name are ignored. That lets a peer send additional fields without being
// refused.
template <typename M, typename F> Result<void> readField(const Node& map, const F& f, M& m) {
    const Node* n = map.find(f.key);
    if (!n)
        return f.presence == required ? Result<void>(bad("missing " + quoted(f.key))) : Result<void>();
    // An optional field may be absent but not malformed: once the key is there, a bad value fails
    // the message just as for a required one.
    return f.kind.read(*n, f.key, f.access.of(m));
}

// Reads the fields into `m` (default-constructed, so that absent optional fields keep their
// defaults), stopping at the first that fails.
template <std::size_t I = 0, typename M, typename D>
Result<void> readFields(const Node& map, const D& description, M& m) {
    if constexpr (I < std::tuple_size_v<decltype(description.fields)>) {
        ZV_TRY(readField(map, std::get<I>(description.fields), m));
        return readFields<I + 1>(map, description, m);
    } else {
        // Reached only when every field has been read, so a check can rely on complete values. It
        // sees defaults as well, for the optional fields that were absent.
        return description.check ? description.check(m) : Result<void>();
    }
}

// ---- members --------------------------------------------------------------------------------
constexpr auto describe(Of<MemberInfo>) {
    using M = MemberInfo;
    // The empty type keeps "t" out of the map and out of its count. "props" is a stored table and
    // may hold as many keys as a table, not just as many as one write.
    return message<M>("", field("actor", &M::actor, int32),
                      field("nick", &M::nickname, text(limits::maxNameBytes)),
                      field("uid", &M::userId, text(limits::maxIdentityBytes)),
                      field("active", &M::isActive, boolean, optional),
                      field("props", &M::properties, propertyTable, optional),
                      field("verified", &M::isVerified, boolean, optional));
}

// A member is a map of its own, without "t" (and, unlike a message, not checked for repeated keys).
struct MemberKind {
    void write(Writer& w, const MemberInfo& m) const { writeFields(w, m, descriptionOf<MemberInfo>); }
    Result<void> read(const Node& n, std::string_view, MemberInfo& out) const {
        if (n.kind != Kind::Map)
            return bad("member must be a map");
        return readFields(n, descriptionOf<MemberInfo>, out);
    }
};

struct MemberListKind {
    void write(Writer& w, const std::vector<MemberInfo>& members) const {
        w.arrayHeader(members.size());
        for (const auto& m : members)
            MemberKind{}.write(w, m);
    }
    Result<void> read(const Node& n, std::string_view key, std::vector<MemberInfo>& out) const {
        if (n.kind != Kind::Array)
            return bad(quoted(key) + " must be an array");
        out.reserve(n.items.size());
        // Each member is default-constructed in place and then filled, so absent optional fields
        // keep their defaults. On an error the unfinished member stays in the list, which goes
        // away with the failed message.
        for (const Node& item : n.items)
            ZV_TRY(MemberKind{}.read(item, key, out.emplace_back()));
        return {};
    }
};

constexpr MemberKind memberMap{};
constexpr MemberListKind memberList{};

// ---- requests -------------------------------------------------------------------------------
constexpr auto describe(Of<ConnectRequest>) {
    using R = ConnectRequest;
    // Only "app", "nick" and "uid" have to be present. "auth" and "params" are read independently
    // of each other; no rule across the two is applied here.
    return message<R>("connect", field("app", &R::appVersion, text(limits::maxNameBytes)),
                      field("appId", &R::appId, text(limits::maxNameBytes), optional),
                      field("region", &R::region, text(limits::maxNameBytes), optional),
                      field("nick", &R::nickname, text(limits::maxNameBytes)),
                      field("uid", &R::userId, text(limits::maxUserIdBytes)),
                      field("auth", &R::authType, authType, optional),
                      field("params", &R::authParams, authParams, optional));
}

constexpr auto describe(Of<JoinRandomRequest>) {
    using R = JoinRandomRequest;
    // Every field is optional, so a map holding nothing but "t" is a complete request.
    return message<R>("joinRandom", field("rid", &R::requestId, int32, optional),
                      field("max", &R::maxPlayers, int32, optional),
                      field("expect", &R::expected, propertyWrite, optional));
}

// Runs after all fields are read and therefore also covers defaults: a create without "max" passes
// only if the default in RoomOptions lies in range. Both ends of each range are allowed. The error
// texts spell the limits out as numbers and have to be edited along with the constants.
Result<void> checkRoomOptions(const CreateRoomRequest& r) {
    const RoomOptions& o = r.options;
    if (o.maxPlayers < 1 || o.maxPlayers > limits::maxPlayersLimit)
        return bad("\"max\" must be 1 to 32");
    if (o.playerTtlMs < 0 || o.playerTtlMs > limits::maxTtlMs || o.emptyRoomTtlMs < 0 ||
        o.emptyRoomTtlMs > limits::maxTtlMs)
        return bad("time-to-live must be 0 to 3600000 ms");
    return {};
}

constexpr auto describe(Of<CreateRoomRequest>) {
    using R = CreateRoomRequest;
    using O = RoomOptions;
    // All fields but "rid" live in the nested options struct, yet appear on the wire as keys of
    // the message itself.
    auto d = message<R>("create", field("rid", &R::requestId, int32, optional),
                        field("max", inside(&R::options, &O::maxPlayers), int32, optional),
                        field("open", inside(&R::options, &O::isOpen), boolean, optional),
                        field("visible", inside(&R::options, &O::isVisible), boolean, optional),
                        field("playerTtl", inside(&R::options, &O::playerTtlMs), int32, optional),
                        field("emptyTtl", inside(&R::options, &O::emptyRoomTtlMs), int32, optional),
                        field("alwaysNew", inside(&R::options, &O::alwaysNew), boolean, optional),
                        field("props", inside(&R::options, &O::properties), propertyWrite, optional),
                        field("lobby", inside(&R::options, &O::lobbyProperties),
                              strings(limits::maxLobbyKeys, limits::maxKeyBytes), optional));
    d.check = checkRoomOptions;
    return d;
}

constexpr auto describe(Of<RejoinRequest>) {
    using R = RejoinRequest;
    // lastSeq is a std::optional, so "last" is left out when it is empty. The receiver can then
    // tell "no counter known" from a counter of 0.
    return message<R>("rejoin", field("rid", &R::requestId, int32, optional),
                      field("room", &R::room, text(limits::maxNameBytes)), field("actor", &R::actor, int32),
                      field("secret", &R::secret, text(limits::maxNameBytes)),
                      field("last", &R::lastSeq, maybe(counter), optional));
}

constexpr auto describe(Of<JoinRoomRequest>) {
    using R = JoinRoomRequest;
    return message<R>("join", field("rid", &R::requestId, int32, optional),
                      field("room", &R::room, text(limits::maxNameBytes)),
                      field("ticket", &R::ticket, text(limits::maxNameBytes)));
}

constexpr auto describe(Of<LeaveRequest>) {
    using R = LeaveRequest;
    return message<R>("leave", field("rid", &R::requestId, int32, optional),
                      field("inactive", &R::becomeInactive, boolean, optional));
}

// An unconditional write keeps its old form, byte for byte ({"t", "props"}), so older servers and
// peers read it as they always did; only a conditional one carries "rid" and "expect".
constexpr bool isConditional(const SetRoomPropertiesRequest& r) {
    // Governs encoding only. With an empty `expected`, a requestId set in the struct is not sent;
    // a decoder still accepts "rid" without "expect", as both are optional.
    return !r.expected.empty();
}

constexpr auto describe(Of<SetRoomPropertiesRequest>) {
    using R = SetRoomPropertiesRequest;
    // The condition obeys the limits of a write: as many keys, keys and values as long.
    return message<R>("setRoom", field("rid", &R::requestId, int32, optional, isConditional),
                      field("props", &R::properties, propertyWrite),
                      field("expect", &R::expected, propertyWrite, optional, isConditional));
}

constexpr bool hasCondition(const SetPlayerPropertiesRequest& r) {
    return !r.expected.empty();
}

// "expect" is part of the description so that it can be noticed and refused. Left out, it would be
// ignored as an unknown key and the write would go through unconditionally. An empty "expect" map
// decodes to no condition and passes.
Result<void> checkNoPlayerCondition(const SetPlayerPropertiesRequest& r) {
    if (hasCondition(r))
        return bad("player tables have no conditional writes (\"expect\"): put the contested keys in "
                   "the room table and write them with setRoom and \"expect\"");
    return {};
}

constexpr auto describe(Of<SetPlayerPropertiesRequest>) {
    using R = SetPlayerPropertiesRequest;
    auto d = message<R>("setPlayer", field("actor", &R::actor, int32),
                        field("props", &R::properties, propertyWrite),
                        field("expect", &R::expected, propertyWrite, optional, hasCondition));
    d.check = checkNoPlayerCondition;
    return d;
}

constexpr auto describe(Of<SetRoomFlagsRequest>) {
    using R = SetRoomFlagsRequest;
    // Each flag is a std::optional, so a change to one says nothing about the other: {"t":
    // "setFlags", "open": false} leaves isVisible empty rather than false.
    return message<R>("setFlags", field("open", &R::isOpen, maybe(boolean), optional),
                      field("visible", &R::isVisible, maybe(boolean), optional));
}

constexpr auto describe(Of<LoadSceneRequest>) {
    using R = LoadSceneRequest;
    return message<R>("loadScene", field("scene", &R::scene, text(limits::maxNameBytes)));
}

constexpr auto describe(Of<TimeRequest>) {
    using R = TimeRequest;
    return message<R>("time", field("ct", &R::clientTime, number));
}

// ---- events ---------------------------------------------------------------------------------
constexpr auto describe(Of<ConnectedEvent>) {
    using E = ConnectedEvent;
    return message<E>("connected", field("uid", &E::userId, text(limits::maxIdentityBytes)),
                      field("time", &E::serverTime, number));
}

constexpr auto describe(Of<JoinedEvent>) {
    using E = JoinedEvent;
    // Only "room", "actor", "members" and "time" are required. The encoder writes the rest too,
    // since no field here has a condition or an optional kind: 19 fields and "t" make a map of 20
    // entries.
    return message<E>(
        "joined", field("rid", &E::requestId, int32, optional),
        field("room", &E::room, text(limits::maxNameBytes)), field("actor", &E::actor, int32),
        field("secret", &E::secret, text(limits::maxNameBytes), optional),
        field("master", &E::masterActor, int32, optional), field("open", &E::isOpen, boolean, optional),
        field("visible", &E::isVisible, boolean, optional), field("max", &E::maxPlayers, int32, optional),
        field("playerTtl", &E::playerTtlMs, int32, optional),
        field("emptyTtl", &E::emptyRoomTtlMs, int32, optional),
        field("props", &E::properties, propertyTable, optional),
        field("lobby", &E::lobbyProperties, strings(limits::maxLobbyKeys, limits::maxKeyBytes), optional),
        field("scene", &E::scene, text(limits::maxNameBytes), optional),
        field("members", &E::members, memberList), field("time", &E::serverTime, number),
        field("rejoin", &E::isRejoin, boolean, optional), field("creator", &E::isCreator, boolean, optional),
        field("missed", &E::missed, int32, optional), field("seq", &E::seq, counter, optional));
}

constexpr auto describe(Of<ErrorEvent>) {
    using E = ErrorEvent;
    // The 1024 bytes are enforced by the reader and the encoder does not shorten the text, so a
    // longer message makes the whole event fail with TooLarge.
    return message<E>("error", field("rid", &E::requestId, int32, optional),
                      field("code", &E::code, errorCode), field("msg", &E::message, text(1024), optional));
}

constexpr auto describe(Of<RoomPropertiesEvent>) {
    using E = RoomPropertiesEvent;
    // "props" is read as a write, not as a table: it keeps the order it was sent in and must fit
    // the limits of one write. A larger change has to be spread over several events.
    return message<E>("roomProps", field("by", &E::writer, int32, optional),
                      field("seq", &E::seq, counter, optional),
                      field("props", &E::properties, propertyWrite));
}

constexpr auto describe(Of<PlayerPropertiesEvent>) {
    using E = PlayerPropertiesEvent;
    return message<E>("playerProps", field("actor", &E::actor, int32),
                      field("by", &E::writer, int32, optional), field("seq", &E::seq, counter, optional),
                      field("props", &E::properties, propertyWrite));
}

constexpr auto describe(Of<PlayerEnteredEvent>) {
    using E = PlayerEnteredEvent;
    return message<E>("entered", field("rejoin", &E::isRejoin, boolean, optional),
                      field("seq", &E::seq, counter, optional), field("member", &E::member, memberMap));
}

constexpr auto describe(Of<PlayerLeftEvent>) {
    using E = PlayerLeftEvent;
    return message<E>("playerLeft", field("actor", &E::actor, int32),
                      field("inactive", &E::becameInactive, boolean, optional),
                      field("seq", &E::seq, counter, optional));
}

constexpr auto describe(Of<MasterChangedEvent>) {
    using E = MasterChangedEvent;
    return message<E>("master", field("actor", &E::actor, int32), field("seq", &E::seq, counter, optional));
}

constexpr auto describe(Of<RoomFlagsEvent>) {
    using E = RoomFlagsEvent;
    // Both flags are required here, unlike in setFlags, so the event states the full pair and not
    // just what changed.
    return message<E>("flags", field("open", &E::isOpen, boolean), field("visible", &E::isVisible, boolean),
                      field("seq", &E::seq, counter, optional));
}

constexpr auto describe(Of<SceneEvent>) {
    using E = SceneEvent;
    return message<E>("scene", field("scene", &E::scene, text(limits::maxNameBytes)),
                      field("by", &E::writer, int32, optional), field("seq", &E::seq, counter, optional));
}

constexpr auto describe(Of<LeftRoomEvent>) {
    using E = LeftRoomEvent;
    return message<E>("leftRoom", field("rid", &E::requestId, int32, optional));
}

constexpr auto describe(Of<RedirectEvent>) {
    using E = RedirectEvent;
    return message<E>("redirect", field("rid", &E::requestId, int32, optional),
                      field("url", &E::url, text(256)), field("room", &E::room, text(limits::maxNameBytes)),
                      field("ticket", &E::ticket, text(limits::maxNameBytes), optional));
}

constexpr auto describe(Of<TimeEvent>) {
    using E = TimeEvent;
    // "time" also names a request. That does not clash, because requests and events are looked up
    // in separate decoder tables.
    return message<E>("time", field("ct", &E::clientTime, number), field("st", &E::serverTime, number));
}

// ---- encoding and decoding ------------------------------------------------------------------
template <typename Variant> void encodeMessage(const Variant& message, std::string& out) {
    Writer w(out);
    // The visitor is instantiated for each alternative, so the description is chosen by static
    // type. An alternative without a describe() overload fails to compile.
    std::visit([&](const auto& m) { writeFields(w, m, descriptionOf<std::decay_t<decltype(m)>>); }, message);
}

// A key given twice in one message would leave the receiver to guess which one counts.
Result<void> checkRepeatedKeys(const Node& map) {
    // Sorting brings equal keys together, so comparing neighbours is enough: "t", "rid", "t"
    // becomes "rid", "t", "t". The views point into the node's strings, and keys that are not
    // strings are passed over.
    std::vector<std::string_view> keys;
    keys.reserve(map.mapSize());
    for (std::size_t i = 0; i < map.items.size(); i += 2)
        if (map.items[i].kind == Kind::String)
            keys.push_back(map.items[i].text);
    std::sort(keys.begin(), keys.end());
    auto repeated = std::adjacent_find(keys.begin(), keys.end());
    if (repeated == keys.end())
        return {};
    return bad("key \"" + std::string(*repeated) + "\" repeated");
}

// Decodes one message map as `M`, built in place inside the variant.
template <typename M, typename Variant> Result<Variant> decodeAs(const Node& map) {
    // The variant is created already holding a default M, which supplies the defaults for absent
    // fields and means that std::get<M> below cannot throw. Filling it in place avoids moving the
    // finished struct.
    Result<Variant> decoded(Variant(std::in_place_type<M>));
    ZV_TRY(readFields(map, descriptionOf<M>, std::get<M>(decoded.value())));
    return decoded;
}

// The decoder of each alternative of `Variant`, by the name its description gives under "t".
template <typename Variant> struct Decoders {
    using Decode = Result<Variant> (*)(const Node&);
    struct Entry {
        std::string_view type;
        Decode decode;
    };
    // Expands to one entry per alternative, in the variant's order. Adding a message to the
    // variant together with its describe() is enough to make it decodable; there is no list here
    // to extend.
    static constexpr auto entries = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<Entry, sizeof...(I)>{
            Entry{descriptionOf<std::variant_alternative_t<I, Variant>>.type,
                  &decodeAs<std::variant_alternative_t<I, Variant>, Variant>}...};
    }
    (std::make_index_sequence<std::variant_size_v<Variant>>{});

    // Two messages of one direction under one name: the second could never be decoded.
    static constexpr bool namesAreUnique() {
        // Compares each pair once, at compile time, so a clash stops the build instead of hiding a
        // message.
        for (std::size_t i = 0; i < entries.size(); ++i)
            for (std::size_t j = i + 1; j < entries.size(); ++j)
                if (entries[i].type == entries[j].type)
                    return false;
        return true;
    }
    static_assert(namesAreUnique(), "two messages share a type name");
};

// Reads one message map as the alternative of `Variant` whose type is named under "t".
template <typename Variant> Result<Variant> decodeMessage(const Node& n, std::string_view what) {
    if (n.kind != Kind::Map)
        return bad("a message must be a map");
    // Comes before the first find(), so that no lookup below depends on which of two equal keys
    // would be returned.
    ZV_TRY(checkRepeatedKeys(n));
    const Node* typeNode = n.find("t");
    if (!typeNode)
        return bad("missing " + quoted("t"));
    if (typeNode->kind != Kind::String)
        return bad(quoted("t") + " must be a string");
    const std::string_view type = typeNode->text;
    // Bounds the text that the error for an unknown type repeats back. The longest name in use,
    // "playerProps", has 11 bytes.
    if (type.size() > 32)
        return makeError(ErrorCode::TooLarge, quoted("t") + " too long");
    // A room event counter must be well formed on every event, also on one that carries none.
    if constexpr (std::is_same_v<Variant, Event>) {
        // Needed because readFields looks only at described fields: a malformed "seq" on a "time"
        // event would otherwise be ignored. The value is dropped here, and events that do carry
        // "seq" read it again. This precedes the search for the type, so a bad counter is reported
        // first.
        if (const Node* seq = n.find("seq")) {
            std::int64_t ignored = 0;
            ZV_TRY(counter.read(*seq, "seq", ignored));
        }
    }
    for (const auto& entry : Decoders<Variant>::entries)
        if (entry.type == type)
            return entry.decode(n);
    return bad("unknown " + std::string(what) + " type \"" + std::string(type) + "\"");
}

Result<Request> decodeRequest(const Node& n) {
    return decodeMessage<Request>(n, "request");
}

Result<Event> decodeEvent(const Node& n) {
    return decodeMessage<Event>(n, "event");
}

} // namespace

void encodeRequest(const Request& request, std::string& out) {
    encodeMessage(request, out);
}
void encodeEvent(const Event& event, std::string& out) {
    encodeMessage(event, out);
}

namespace {

template <typename T, typename DecodeOne>
Result<std::vector<T>> decodeFrame(std::string_view frame, const msgpack::ReadLimits& readLimits,
                                   DecodeOne decodeOne) {
    // A frame carries at least one message, so an empty one is an error and not an empty list.
    if (frame.empty())
        return makeError(ErrorCode::BadFrame, "empty frame");
    std::vector<T> out;
    std::size_t offset = 0;
    while (offset < frame.size()) {
        // readOne moves offset past the node it has read, and the loop relies on that to end. Two
        // messages of 12 and 18 bytes start at offsets 0 and 12, and the loop stops at 30. An
        // error in the second also discards the first, so a frame is accepted whole or not at all.
        NEXO_TRY(node, msgpack::readOne(frame, offset, readLimits));
        NEXO_TRY(message, decodeOne(node));
        out.push_back(std::move(message));
    }
    return out;
}

} // namespace

Result<std::vector<Request>> decodeRequests(std::string_view frame) {
    // Checked before parsing, so an oversized frame costs no decoding work.
    if (frame.size() > limits::maxFrameBytes)
        return makeError(ErrorCode::TooLarge, "frame too large");
    return decodeFrame<Request>(frame, {limits::maxDepth, limits::maxContainerItems}, decodeRequest);
}

// Events are not bound by maxFrameBytes: the server coalesces many into one frame. The client
// protects itself with its own transport limit instead.
Result<std::vector<Event>> decodeEvents(std::string_view frame) {
    // Uses the same depth limit as requests, but its own bound of 4096 where decodeRequests passes
    // maxContainerItems.
    return decodeFrame<Event>(frame, {limits::maxDepth, 4096}, decodeEvent);
}

// ---- checks ---------------------------------------------------------------------------------
Result<void> checkWrite(const PropertyList& properties) {
    if (properties.size() > limits::maxKeysPerWrite)
        return makeError(ErrorCode::TooLarge, "too many keys in one write");
    for (const auto& [key, value] : properties) {
        if (key.empty())
            return makeError(ErrorCode::BadMessage, "empty property key");
        if (key.size() > limits::maxKeyBytes)
            return makeError(ErrorCode::TooLarge, "property key too long");
        if (auto s = std::get_if<std::string>(&value); s && s->size() > limits::maxStringValueBytes)
            return makeError(ErrorCode::TooLarge, "value of \"" + key + "\" too long");
    }
    return {};
}

// Adds up content only: the bytes of each key, plus the length of a string or a flat 4 for an
// int32 or float. {"hp": 100, "name": "Ann"} gives 2 + 4 + 4 + 3 = 13. MsgPack's type and length
// bytes are not counted, so this is not the encoded size.
std::size_t tableBytes(const Table& table) {
    std::size_t bytes = 0;
    for (const auto& [key, value] : table)
        bytes += key.size() +
                 (std::holds_alternative<std::string>(value) ? std::get<std::string>(value).size() : 4);
    return bytes;
}

} // namespace nexo
