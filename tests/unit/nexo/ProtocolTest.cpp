// The codec: round trips of every message, the strict value types, limits, and frames that must
// be refused without throwing. Interop: bytes written by nlohmann's encoder decode here.

#include <functional>
#include <optional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "nexo/protocol/Codec.h"
#include "nexo/protocol/Limits.h"
#include "nexo/protocol/MsgPack.h"

using namespace nexo;

namespace {

// Encodes with nlohmann's writer instead of the project's own, so a test can build messages the
// Request types cannot express (wrong kinds, missing fields) and a mistake shared by our encoder
// and decoder does not cancel out.
std::string bytesOf(const nlohmann::json& j) {
    auto v = nlohmann::json::to_msgpack(j);
    return std::string(v.begin(), v.end());
}

// Encodes one request, decodes the bytes and hands back the result for the caller to compare. The
// checks are EXPECT because gtest's ASSERT macros return without a value and do not compile in a
// function that returns one.
Request roundTrip(const Request& r) {
    std::string bytes;
    encodeRequest(r, bytes);
    auto decoded = decodeRequests(bytes);
    EXPECT_TRUE(decoded.ok()) << (decoded.ok() ? "" : decoded.error().message);
    // decodeRequests yields a list, so the count is checked as well: one message must not come
    // back as two.
    EXPECT_EQ(decoded->size(), 1u);
    return decoded->front();
}

} // namespace

TEST(Codec, RequestsRoundTrip) {
    CreateRoomRequest create;
    create.requestId = 7;
    create.options.maxPlayers = 2;
    create.options.isVisible = false;
    // One value of each accepted kind: an integer, a float and a string.
    create.options.properties = {{"WinCoins", 500}, {"f", 1.5f}, {"s", std::string("x")}};
    create.options.lobbyProperties = {"WinCoins"};
    create.options.playerTtlMs = 5000;
    create.options.emptyRoomTtlMs = 60000;
    // std::get throws if the decoder produced another request type, so a mixed-up type tag fails
    // the test here.
    auto back = std::get<CreateRoomRequest>(roundTrip(create));
    EXPECT_EQ(back.requestId, 7);
    EXPECT_FALSE(back.options.isVisible);
    EXPECT_EQ(back.options.properties, create.options.properties);
    EXPECT_EQ(back.options.lobbyProperties, create.options.lobbyProperties);
    EXPECT_EQ(back.options.playerTtlMs, 5000);
    EXPECT_EQ(back.options.emptyRoomTtlMs, 60000);

    ConnectRequest connect{"0.1.5", "Ada", "fb-1", AuthType::Facebook, {{"token", "secret"}}};
    auto c = std::get<ConnectRequest>(roundTrip(connect));
    EXPECT_EQ(c.appVersion, "0.1.5");
    EXPECT_EQ(c.authType, AuthType::Facebook);
    EXPECT_EQ(c.authParams.at("token"), "secret");

    SetPlayerPropertiesRequest set{3, {{"score", 0}, {"chatMessage", 1}, {"score", 1}}};
    // A repeated key in one write is refused (the map form cannot carry it faithfully).
    std::string bytes;
    // roundTrip is not used because it expects success. The encoder writes the repeated "score"
    // without complaint; it is the decoder that refuses the frame.
    encodeRequest(set, bytes);
    EXPECT_FALSE(decodeRequests(bytes).ok());

    // isOpen is set to false and isVisible is left unset. The two must stay distinct after
    // decoding, or a write that closes a room would also hide it.
    SetRoomFlagsRequest flags{false, std::nullopt};
    auto f = std::get<SetRoomFlagsRequest>(roundTrip(flags));
    EXPECT_EQ(f.isOpen, std::optional<bool>(false));
    EXPECT_FALSE(f.isVisible.has_value());
}

TEST(Codec, ConditionalRoomWriteRoundTripsAndAPlainOneKeepsItsOldForm) {
    SetRoomPropertiesRequest claim{{{"ClaimedCard", 4}, {"ClaimedBy", 2}},
                                   {{"CardNo", 4}, {"ClaimedCard", 3}, {"Tag", std::string("x")}},
                                   9};
    auto back = std::get<SetRoomPropertiesRequest>(roundTrip(claim));
    EXPECT_EQ(back.properties, claim.properties);
    EXPECT_EQ(back.expected, claim.expected);
    EXPECT_EQ(back.requestId, 9);

    // Without a condition the request is the map {"t", "props"} that older servers read.
    std::string plain;
    // The expected bytes are a map of two entries: the header (1 byte), "t" (2), "setRoom" (8),
    // "props" (6), an inner map header (1), "k" (2) and the integer 1 (1), 21 in total. An extra
    // "expect" or request id field would change the first byte and the length.
    encodeRequest(SetRoomPropertiesRequest{{{"k", 1}}}, plain);
    EXPECT_EQ(plain, std::string("\x82\xa1t\xa7setRoom\xa5props\x81\xa1k\x01", 21));
    // Fields missing from the message decode to an empty condition and request id 0, so the short
    // form stands for an unconditional write.
    auto old = std::get<SetRoomPropertiesRequest>(decodeRequests(plain)->front());
    EXPECT_TRUE(old.expected.empty());
    EXPECT_EQ(old.requestId, 0);
}

TEST(Codec, EventsRoundTripAndShareOneFrame) {
    JoinedEvent joined;
    joined.room = "r1";
    joined.actor = 2;
    joined.secret = "abc";
    joined.masterActor = 1;
    joined.properties = {{"WinCoins", 100}};
    // The second member is inactive and has no properties, so a decoder that fell back to "active"
    // or copied the first member's table would be caught.
    joined.members = {{1, "A", "A", true, {{"XP", 3}}}, {2, "B", "B", false, {}}};
    joined.serverTime = 12.5;
    PlayerPropertiesEvent props{1, 2, {{"CardId", 4}, {"CardId2", 4}}};
    std::string frame;
    // encodeEvent appends to the string and does not clear it; three calls therefore build one
    // frame with three messages back to back, which must decode in the same order.
    encodeEvent(joined, frame);
    encodeEvent(props, frame);
    encodeEvent(PlayerLeftEvent{1, true}, frame);
    auto events = decodeEvents(frame);
    // The indexing and std::get calls below need a decoded list of three, so a failure has to end
    // the test here.
    ASSERT_TRUE(events.ok()) << events.error().message;
    ASSERT_EQ(events->size(), 3u);
    auto& j = std::get<JoinedEvent>((*events)[0]);
    EXPECT_EQ(j.members.size(), 2u);
    EXPECT_FALSE(j.members[1].isActive);
    EXPECT_EQ(*findInt(j.members[0].properties, "XP"), 3);
    EXPECT_EQ(std::get<PlayerPropertiesEvent>((*events)[1]).properties, props.properties);
    EXPECT_TRUE(std::get<PlayerLeftEvent>((*events)[2]).becameInactive);
}

// The two messages of several nodes: a redirect to the node that holds the room (with a ticket for
// a join, without one for a rejoin) and the join that shows the ticket there.
TEST(Codec, RedirectsAndTicketJoinsRoundTrip) {
    auto join = std::get<JoinRoomRequest>(roundTrip(JoinRoomRequest{4, "n1-room-7", "0123abcd"}));
    EXPECT_EQ(join.requestId, 4);
    EXPECT_EQ(join.room, "n1-room-7");
    EXPECT_EQ(join.ticket, "0123abcd");
    for (const std::string ticket : {"0123abcd", ""}) {
        // Declared inside the loop because encodeEvent appends: a shared string would still hold
        // the first redirect on the second pass, and front() would return the wrong ticket.
        std::string frame;
        encodeEvent(RedirectEvent{4, "ws://127.0.0.1:9360/", "n1-room-7", ticket}, frame);
        auto events = decodeEvents(frame);
        ASSERT_TRUE(events.ok()) << events.error().message;
        const auto& r = std::get<RedirectEvent>(events->front());
        EXPECT_EQ(r.requestId, 4);
        EXPECT_EQ(r.url, "ws://127.0.0.1:9360/");
        EXPECT_EQ(r.room, "n1-room-7");
        EXPECT_EQ(r.ticket, ticket);
    }
    // A join without its ticket, or with a room name past its limit, is refused.
    EXPECT_FALSE(decodeRequests(bytesOf({{"t", "join"}, {"rid", 1}, {"room", "r"}})).ok());
    EXPECT_FALSE(
        decodeRequests(bytesOf({{"t", "join"}, {"rid", 1}, {"room", std::string(65, 'r')}, {"ticket", "x"}}))
            .ok());
}

// The keys are neither in ascending nor in descending order. A sorted container on the way would
// return a, m, z and fail the check that "z" comes first.
TEST(Codec, PropertyOrderIsKept) {
    SetRoomPropertiesRequest r{{{"z", 1}, {"a", 2}, {"m", 3}}};
    auto back = std::get<SetRoomPropertiesRequest>(roundTrip(r));
    ASSERT_EQ(back.properties.size(), 3u);
    EXPECT_EQ(back.properties[0].first, "z");
    EXPECT_EQ(back.properties[2].first, "m");
}

// Values of every other MessagePack kind are refused with BadType, never converted.
TEST(Codec, StrictValueTypes) {
    // Each value is placed under one property key of an otherwise valid setRoom message, so its
    // MessagePack kind decides the outcome. The integer rows sit on the int32 edges: -2147483648
    // is the lowest value and passes, while -2147483649 and 2147483648 are one step outside.
    struct Case {
        const char* name;
        nlohmann::json value;
        bool accepted;
    };
    const Case cases[] = {
        {"int", 5, true},
        {"negative int", -2147483648LL, true},
        {"int above int32", 2147483648LL, false},
        {"int below int32", -2147483649LL, false},
        {"float32", 0.5f, true}, // nlohmann writes a float that fits as float32
        {"float64", 0.1, false}, // 0.1 does not fit a float32 exactly: written as float64
        {"string", "x", true},
        {"bool", true, false},
        {"nil", nullptr, false},
        {"array", nlohmann::json::array({1}), false},
        {"map", nlohmann::json::object({{"a", 1}}), false},
    };
    for (const Case& c : cases) {
        // nlohmann turns a braced list into an object when its elements are all pairs that start
        // with a string; {{"k", value}} is therefore the map {"k": value} and not a nested array.
        auto frame = bytesOf({{"t", "setRoom"}, {"props", {{"k", c.value}}}});
        auto decoded = decodeRequests(frame);
        EXPECT_EQ(decoded.ok(), c.accepted) << c.name;
        // A value refused against expectation has already failed the check above; the code is
        // compared just for the refusals that were asked for.
        if (!decoded.ok() && !c.accepted) {
            EXPECT_EQ(decoded.error().code, ErrorCode::BadType) << c.name;
        }
    }
}

// A float without a fraction could be packed more tightly as an integer, but it would then come
// back as an int and no longer match a reader that looks for a float. 5.0f has to keep its kind,
// not just its value.
TEST(Codec, IntegralFloatStaysFloat) {
    SetRoomPropertiesRequest r{{{"StartTime", 5.0f}}};
    auto back = std::get<SetRoomPropertiesRequest>(roundTrip(r));
    // Checked first because std::get<float> throws when the variant holds an integer.
    ASSERT_TRUE(std::holds_alternative<float>(back.properties[0].second));
    EXPECT_EQ(std::get<float>(back.properties[0].second), 5.0f);
}

TEST(Codec, LimitsAreEnforced) {
    // The expected code is part of each case: a size past its limit gives TooLarge, a value of a
    // forbidden kind gives BadType, and a message whose structure or fields are wrong gives
    // BadMessage.
    struct Case {
        const char* name;
        nlohmann::json message;
        ErrorCode code;
    };
    nlohmann::json manyKeys = nlohmann::json::object();
    // The bound is included on purpose: for a limit of N the loop writes k0 to kN, which is N + 1
    // distinct keys and so the smallest table that is too large.
    for (std::size_t i = 0; i <= limits::maxKeysPerWrite; ++i)
        manyKeys[std::string("k").append(std::to_string(i))] =
            1; // not "k" + ...: a g++ 12 -Wrestrict false alarm
    // Key, value and key-count cases are computed as the limit plus one and follow the constants
    // in Limits.h when these change. The nickname's 65 is a literal and has to be adjusted by
    // hand.
    const Case cases[] = {
        {"long key",
         {{"t", "setRoom"}, {"props", {{std::string(limits::maxKeyBytes + 1, 'k'), 1}}}},
         ErrorCode::TooLarge},
        {"long value",
         {{"t", "setRoom"}, {"props", {{"k", std::string(limits::maxStringValueBytes + 1, 'v')}}}},
         ErrorCode::TooLarge},
        {"too many keys", {{"t", "setRoom"}, {"props", manyKeys}}, ErrorCode::TooLarge},
        {"empty key", {{"t", "setRoom"}, {"props", {{"", 1}}}}, ErrorCode::BadMessage},
        // The condition of a write obeys the limits of the write itself.
        {"long expected key",
         {{"t", "setRoom"},
          {"props", {{"k", 1}}},
          {"expect", {{std::string(limits::maxKeyBytes + 1, 'k'), 1}}}},
         ErrorCode::TooLarge},
        {"long expected value",
         {{"t", "setRoom"},
          {"props", {{"k", 1}}},
          {"expect", {{"k", std::string(limits::maxStringValueBytes + 1, 'v')}}}},
         ErrorCode::TooLarge},
        {"too many expected keys",
         {{"t", "setRoom"}, {"props", {{"k", 1}}}, {"expect", manyKeys}},
         ErrorCode::TooLarge},
        {"expected nil",
         {{"t", "setRoom"}, {"props", {{"k", 1}}}, {"expect", {{"k", nullptr}}}},
         ErrorCode::BadType},
        {"expect not a map", {{"t", "setRoom"}, {"props", {{"k", 1}}}, {"expect", 1}}, ErrorCode::BadMessage},
        // Player tables have no conditional writes: a condition there is refused, not ignored.
        {"player write with a condition",
         {{"t", "setPlayer"}, {"actor", 1}, {"props", {{"k", 1}}}, {"expect", {{"k", 0}}}},
         ErrorCode::BadMessage},
        {"long nickname",
         {{"t", "connect"}, {"app", "1"}, {"nick", std::string(65, 'n')}, {"uid", "u"}},
         ErrorCode::TooLarge},
        {"unknown type", {{"t", "explode"}}, ErrorCode::BadMessage},
        {"no type", {{"x", 1}}, ErrorCode::BadMessage},
        {"not a map", nlohmann::json::array({1, 2}), ErrorCode::BadMessage},
        {"mistyped field",
         {{"t", "setPlayer"}, {"actor", "one"}, {"props", {{"k", 1}}}},
         ErrorCode::BadMessage},
        {"missing props", {{"t", "setPlayer"}, {"actor", 1}}, ErrorCode::BadMessage},
        {"max players 0", {{"t", "create"}, {"max", 0}}, ErrorCode::BadMessage},
        {"negative ttl", {{"t", "create"}, {"playerTtl", -1}}, ErrorCode::BadMessage},
        {"unknown auth",
         {{"t", "connect"}, {"app", "1"}, {"nick", "n"}, {"uid", "u"}, {"auth", "x"}},
         ErrorCode::BadMessage},
    };
    for (const Case& c : cases) {
        auto decoded = decodeRequests(bytesOf(c.message));
        // error() has a meaning only after a failed decode, so a message accepted by mistake ends
        // the test instead of reaching the next line.
        ASSERT_FALSE(decoded.ok()) << c.name;
        EXPECT_EQ(decoded.error().code, c.code) << c.name << ": " << decoded.error().message;
    }
    // 0x90 is an empty MessagePack array, which is not a map and would by itself be a BadMessage,
    // as the "not a map" case shows. Getting TooLarge means that the frame's length is judged
    // before its content.
    EXPECT_EQ(decodeRequests(std::string(limits::maxFrameBytes + 1, '\x90')).error().code,
              ErrorCode::TooLarge);
}

TEST(Codec, MalformedFramesAreRefused) {
    std::string good;
    // The frame is 26 bytes long: the 21 of the plain form above, with the one-byte integer
    // replaced by a six-byte string. The loop cuts it at each length from 0 to 25, so the empty
    // frame is covered too and the cuts fall inside headers, keys and the value.
    encodeRequest(SetRoomPropertiesRequest{{{"k", std::string("value")}}}, good);
    // Every truncation of a valid frame is refused (not read past its end).
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(decodeRequests(good.substr(0, n)).ok()) << n;
    // The two frames with a four-byte count of 0xffffffff carry nothing behind it. The decoder
    // must compare such a count with the bytes that remain, not reserve memory for it. The nested
    // frame is five arrays around an empty one, against unbounded recursion.
    const std::string junk[] = {
        std::string("\xc1", 1),                                           // never-used tag
        std::string("\xdd\xff\xff\xff\xff", 5),                           // array claiming 4 G items
        std::string("\xdb\xff\xff\xff\xff", 5),                           // string claiming 4 GiB
        std::string("\xd4\x01\x02", 3),                                   // extension
        std::string("\x91\x91\x91\x91\x91\x90", 6),                       // too deep
        std::string("\x81\xa1t\xa7setRoom", 10) + std::string("\x00", 1), // trailing junk after a message
    };
    // Here just the refusal matters; which error code is reported is left open.
    for (const auto& frame : junk)
        EXPECT_FALSE(decodeRequests(frame).ok());
}

TEST(Codec, ErrorCodeNamesRoundTrip) {
    // The loop ends at ConditionFailed, so a code added after that one is not covered until the
    // bound is moved.
    for (int i = 0; i <= static_cast<int>(ErrorCode::ConditionFailed); ++i) {
        auto code = static_cast<ErrorCode>(i);
        // errorCodeFromName returns an optional. An empty one compares unequal to a code, so a
        // name that is not recognised fails here without being dereferenced.
        EXPECT_EQ(errorCodeFromName(errorCodeName(code)), code);
    }
    EXPECT_FALSE(errorCodeFromName("nonsense").has_value());
}

// Each message map written field by field, so that a key can be given twice.
std::string
messageOf(const std::vector<std::pair<std::string, std::function<void(msgpack::Writer&)>>>& fields) {
    std::string out;
    msgpack::Writer w(out);
    // The header counts the fields as listed, repeats included, so the bytes form a well-formed
    // map in which a key occurs twice. An nlohmann object could not hold that.
    w.mapHeader(fields.size());
    for (const auto& [key, write] : fields) {
        w.string(key);
        write(w);
    }
    return out;
}

TEST(Codec, RepeatedKeysAndStringsThatAreNotUtf8AreRefused) {
    // These helpers return functions that messageOf calls later, when the key has been written.
    // They capture their strings by value because the parameters are gone by then.
    auto text = [](std::string v) { return [v](msgpack::Writer& w) { w.string(v); }; };
    auto props = [](std::string key, std::string value) {
        return [key, value](msgpack::Writer& w) {
            w.mapHeader(1);
            w.string(key);
            w.string(value);
        };
    };
    // The repeated key sits one level down, inside the "params" map, to show that the check on
    // repeats is not limited to the message's own fields.
    auto tokens = [](msgpack::Writer& w) {
        w.mapHeader(2);
        w.string("token"), w.string("a");
        w.string("token"), w.string("b");
    };
    struct Case {
        const char* name;
        std::string frame;
        bool accepted;
    };
    // The accepted rows are the controls: they show that frames built by messageOf decode, so the
    // refusals come from the named fault. "\xc0\xaf" is '/' (0x2f) spread over two bytes,
    // "\xed\xa0\x80" is U+D800, "\xf4\x90\x80\x80" is U+110000, one past the last code point, and
    // "\xe2\x82" lacks its third byte. The stray byte is written in octal because a hex escape
    // would take the following 'b' as another digit.
    const Case cases[] = {
        {"once each", messageOf({{"t", text("setRoom")}, {"props", props("k", "v")}}), true},
        {"props twice",
         messageOf({{"t", text("setRoom")}, {"props", props("k", "1")}, {"props", props("k", "2")}}), false},
        {"type twice", messageOf({{"t", text("setRoom")}, {"t", text("time")}, {"props", props("k", "v")}}),
         false},
        {"auth param twice",
         messageOf({{"t", text("connect")},
                    {"app", text("1")},
                    {"nick", text("n")},
                    {"uid", text("u")},
                    {"params", tokens}}),
         false},
        {"two-, three- and four-byte UTF-8",
         messageOf(
             {{"t", text("setRoom")}, {"props", props("caf\xc3\xa9", "\xe2\x82\xac \xf0\x9f\x98\x80")}}),
         true},
        {"a stray byte", messageOf({{"t", text("setRoom")}, {"props", props("k", "a\377b")}}), false},
        {"an overlong slash", messageOf({{"t", text("setRoom")}, {"props", props("k", "\xc0\xaf")}}), false},
        {"a surrogate", messageOf({{"t", text("setRoom")}, {"props", props("k", "\xed\xa0\x80")}}), false},
        {"past U+10FFFF", messageOf({{"t", text("setRoom")}, {"props", props("k", "\xf4\x90\x80\x80")}}),
         false},
        {"cut short", messageOf({{"t", text("setRoom")}, {"props", props("k", "\xe2\x82")}}), false},
        {"in a key", messageOf({{"t", text("setRoom")}, {"props", props("\xfe", "v")}}), false},
        {"in a nickname",
         messageOf({{"t", text("connect")}, {"app", text("1")}, {"nick", text("\x80")}, {"uid", text("u")}}),
         false},
    };
    for (const Case& c : cases) {
        auto decoded = decodeRequests(c.frame);
        EXPECT_EQ(decoded.ok(), c.accepted) << c.name;
        if (!decoded.ok()) {
            // The code is BadMessage and not BadType: a string is an allowed kind of value, and it
            // is its content that is wrong.
            EXPECT_EQ(decoded.error().code, ErrorCode::BadMessage)
                << c.name << ": " << decoded.error().message;
        }
    }
}

// The fields of a rejoin's replay: each room event's seq, the snapshot's, the client's last one,
// and whether a member was verified.
TEST(Codec, SequenceNumbersAndVerifiedMembersRoundTrip) {
    // 1 << 40 does not fit in 32 bits. Property values are held to int32, but sequence numbers
    // must travel as 64-bit integers, and a narrowed one would come back changed.
    auto rejoin =
        std::get<RejoinRequest>(roundTrip(RejoinRequest{3, "room-1", 2, "s", std::int64_t{1} << 40}));
    EXPECT_EQ(rejoin.lastSeq, std::optional<std::int64_t>(std::int64_t{1} << 40));
    // An absent number must not turn into 0, which would read as a client that has seen nothing
    // yet.
    EXPECT_FALSE(std::get<RejoinRequest>(roundTrip(RejoinRequest{3, "room-1", 2, "s"})).lastSeq.has_value())
        << "absent stays absent: such a client gets what came after the drop";

    JoinedEvent joined;
    joined.room = "r";
    joined.seq = 41;
    // One verified and one unverified member, so that a flag which is dropped or fixed to one
    // value fails one of the two checks below.
    joined.members = {{1, "A", "fb-1", true, {}, true}, {2, "B", "guest:B", true, {}, false}};
    std::string frame;
    encodeEvent(joined, frame);
    // Seven room events follow the snapshot's 41 with the numbers 42 to 48. As they all differ, a
    // number that is lost or lands on another event shows up in the final comparison.
    encodeEvent(RoomPropertiesEvent{1, {{"k", 1}}, 42}, frame);
    encodeEvent(PlayerPropertiesEvent{1, 1, {{"k", 1}}, 43}, frame);
    encodeEvent(PlayerEnteredEvent{{3, "C", "guest:C", true, {}, false}, false, 44}, frame);
    encodeEvent(PlayerLeftEvent{3, true, 45}, frame);
    encodeEvent(MasterChangedEvent{2, 46}, frame);
    encodeEvent(RoomFlagsEvent{false, false, 47}, frame);
    encodeEvent(SceneEvent{"S", 1, 48}, frame);
    auto events = decodeEvents(frame);
    ASSERT_TRUE(events.ok()) << events.error().message;
    ASSERT_EQ(events->size(), 8u);
    const auto& j = std::get<JoinedEvent>((*events)[0]);
    EXPECT_EQ(j.seq, 41);
    EXPECT_TRUE(j.members[0].isVerified);
    EXPECT_FALSE(j.members[1].isVerified);
    std::vector<std::int64_t> seqs;
    // Starts at 1 because the snapshot at index 0 has been checked above.
    for (std::size_t i = 1; i < events->size(); ++i)
        std::visit(
            [&](const auto& e) {
                // std::visit has to compile for each alternative of the variant, including types
                // without a seq field, which this test skips. If one of the seven events decoded
                // to such a type, the list would come out short and the comparison below would
                // fail.
                if constexpr (requires { e.seq; })
                    seqs.push_back(e.seq);
            },
            (*events)[i]);
    EXPECT_EQ(seqs, (std::vector<std::int64_t>{42, 43, 44, 45, 46, 47, 48}));
}

// The client's decoder is as strict as the server's: what a broken or hostile server sends is
// refused with the code a request with the same fault gets.
TEST(Codec, StrictEvents) {
    struct Case {
        const char* name;
        nlohmann::json message;
        std::optional<ErrorCode> refusal; // none: accepted
    };
    using json = nlohmann::json;
    // The smallest member the decoder accepts; the "joined" case uses it unchanged and must pass.
    const json member = {{"actor", 1}, {"nick", "A"}, {"uid", "A"}};
    // Starts from a valid message and lets update() replace or add top-level fields, so a case
    // differs from the accepted one just in what it names. A replaced field is exchanged whole,
    // not merged.
    auto joined = [&](json extra) {
        json j = {
            {"t", "joined"}, {"room", "r"}, {"actor", 1}, {"members", json::array({member})}, {"time", 1.5}};
        j.update(extra);
        return j;
    };
    // Takes the message by value, so the key is erased from a copy.
    auto without = [](json j, const char* key) {
        j.erase(key);
        return j;
    };
    json bigTable = json::object();
    // As in LimitsAreEnforced the bound is included, giving one key more than the limit. This is
    // the limit of a whole table, which a snapshot carries, not that of a single write.
    for (std::size_t i = 0; i <= limits::maxKeysPerTable; ++i)
        bigTable[std::string("k").append(std::to_string(i))] = 1;
    // Two rows are accepted on purpose: a time may be an integer as well as a float, and an error
    // with an unknown code name still decodes, whereas an unknown event type is refused. The seq
    // of 1 << 63 is one more than the largest int64 and would turn negative if it were simply
    // cast.
    const Case cases[] = {
        {"joined", joined(json::object()), std::nullopt},
        {"joined without members", without(joined(json::object()), "members"), ErrorCode::BadMessage},
        {"joined with members that are not a list", joined({{"members", member}}), ErrorCode::BadMessage},
        {"joined with a member that is not a map", joined({{"members", json::array({1})}}),
         ErrorCode::BadMessage},
        {"joined with a member without an actor",
         joined({{"members", json::array({{{"nick", "A"}, {"uid", "A"}}})}}), ErrorCode::BadMessage},
        {"joined with a member's float64",
         joined({{"members",
                  json::array({{{"actor", 1}, {"nick", "A"}, {"uid", "A"}, {"props", {{"k", 0.1}}}}})}}),
         ErrorCode::BadType},
        {"joined with a table past its keys", joined({{"props", bigTable}}), ErrorCode::TooLarge},
        {"joined with a negative seq", joined({{"seq", -1}}), ErrorCode::BadMessage},
        {"joined without time", without(joined(json::object()), "time"), ErrorCode::BadMessage},
        {"joined with a long room", joined({{"room", std::string(65, 'r')}}), ErrorCode::TooLarge},
        {"connected with a seq that is not a counter",
         {{"t", "connected"}, {"uid", "u"}, {"time", 1}, {"seq", -1}},
         ErrorCode::BadMessage},
        {"time with an integer time", {{"t", "time"}, {"ct", 1}, {"st", 2}}, std::nullopt},
        {"time without st", {{"t", "time"}, {"ct", 1}}, ErrorCode::BadMessage},
        {"error with an unknown code", {{"t", "error"}, {"code", "later"}}, std::nullopt},
        {"error without a code", {{"t", "error"}, {"msg", "m"}}, ErrorCode::BadMessage},
        {"entered without a member", {{"t", "entered"}, {"seq", 1}}, ErrorCode::BadMessage},
        {"entered with a member that is not a map", {{"t", "entered"}, {"member", 1}}, ErrorCode::BadMessage},
        {"flags without visible", {{"t", "flags"}, {"open", true}}, ErrorCode::BadMessage},
        {"playerProps without actor", {{"t", "playerProps"}, {"props", {{"k", 1}}}}, ErrorCode::BadMessage},
        {"roomProps with an unsigned seq past int64",
         {{"t", "roomProps"}, {"props", {{"k", 1}}}, {"seq", std::uint64_t{1} << 63}},
         ErrorCode::BadMessage},
        {"redirect with a long url",
         {{"t", "redirect"}, {"url", std::string(257, 'u')}, {"room", "r"}},
         ErrorCode::TooLarge},
        {"unknown event", {{"t", "explode"}}, ErrorCode::BadMessage},
    };
    for (const Case& c : cases) {
        auto decoded = decodeEvents(bytesOf(c.message));
        // An empty refusal means that the message must be accepted, so the optional itself serves
        // as the expected outcome.
        EXPECT_EQ(decoded.ok(), !c.refusal)
            << c.name << ": " << (decoded.ok() ? "" : decoded.error().message);
        // Both conditions are needed: error() requires a failed decode, and *c.refusal requires a
        // code to compare with.
        if (!decoded.ok() && c.refusal) {
            EXPECT_EQ(decoded.error().code, *c.refusal) << c.name << ": " << decoded.error().message;
        }
    }
}
