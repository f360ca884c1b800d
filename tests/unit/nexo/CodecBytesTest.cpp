// The wire form of every message, byte for byte: one encoding of each request and event (and of
// each optional field present and absent), written as hex, and read back to the same bytes. A
// change to the codec that moves a byte breaks every peer built before it, so these change only
// with the protocol.

#include <gtest/gtest.h>

#include "nexo/protocol/Codec.h"
#include "tests/support/Hex.h"

using namespace nexo;
using zvtest::hexOf;

namespace {

JoinedEvent fullJoined() {
    JoinedEvent e;
    e.requestId = 300;
    e.room = "n1-room-7";
    e.actor = 2;
    e.secret = "s3";
    e.masterActor = 1;
    e.isOpen = false;
    e.isVisible = false;
    e.maxPlayers = 2;
    e.playerTtlMs = 70000;
    e.emptyRoomTtlMs = 5000;
    e.properties = {{"WinCoins", 500}, {"f", 0.5f}, {"s", std::string("x")}};
    e.lobbyProperties = {"WinCoins", "Mode"};
    e.scene = "Duel";
    e.members = {{1, "Ada", "fb-1", true, {{"XP", -3}}, true}, {2, "Bo", "guest:Bo", false, {}, false}};
    e.serverTime = 12.25;
    e.isRejoin = true;
    e.isCreator = true;
    e.missed = 3;
    e.seq = std::int64_t{1} << 40;
    return e;
}

CreateRoomRequest fullCreate() {
    CreateRoomRequest r;
    r.requestId = 7;
    r.options.maxPlayers = 4;
    r.options.isOpen = false;
    r.options.isVisible = false;
    r.options.properties = {{"WinCoins", 500}, {"f", 1.5f}};
    r.options.lobbyProperties = {"WinCoins"};
    r.options.playerTtlMs = 5000;
    r.options.emptyRoomTtlMs = 60000;
    r.options.alwaysNew = true;
    return r;
}

struct RequestBytes {
    const char* name;
    Request request;
    const char* hex;
};

struct EventBytes {
    const char* name;
    Event event;
    const char* hex;
};

} // namespace

TEST(CodecBytes, EveryRequestKeepsItsBytes) {
    const RequestBytes cases[] = {
        {"connect facebook",
         ConnectRequest{"0.1.5", "Ada", "fb-1", AuthType::Facebook, {{"token", "t"}, {"x", "y"}}},
         "88a174a7636f6e6e656374a3617070a5302e312e35a56170704964a0a6726567696f6ea0a46e69636ba3416461a3756964"
         "a466622d31a461757468a866616365626f6f6ba6706172616d7382a5746f6b656ea174a178a179"},
        {"connect guest", ConnectRequest{"0.1.5", "Ada", "Ada", AuthType::Guest, {}},
         "88a174a7636f6e6e656374a3617070a5302e312e35a56170704964a0a6726567696f6ea0a46e69636ba3416461a3756964"
         "a3416461a461757468a56775657374a6706172616d7380"},
        {"joinRandom", JoinRandomRequest{3, {{"WinCoins", 500}, {"f", 0.5f}, {"s", std::string("x")}}, 2},
         "84a174aa6a6f696e52616e646f6da372696403a36d617802a665787065637483a857696e436f696e73cd01f4a166ca3f000"
         "000a173a178"},
        {"joinRandom plain", JoinRandomRequest{},
         "84a174aa6a6f696e52616e646f6da372696400a36d617800a665787065637480"},
        {"create", fullCreate(),
         "8aa174a6637265617465a372696407a36d617804a46f70656ec2a776697369626c65c2a9706c6179657254746ccd1388a86"
         "56d70747954746ccdea60a9616c776179734e6577c3a570726f707382a857696e436f696e73cd01f4a166ca3fc00000a56c"
         "6f62627991a857696e436f696e73"},
        {"create plain", CreateRoomRequest{},
         "8aa174a6637265617465a372696400a36d617802a46f70656ec3a776697369626c65c3a9706c6179657254746c00a8656d7"
         "0747954746c00a9616c776179734e6577c2a570726f707380a56c6f62627990"},
        {"rejoin with last", RejoinRequest{3, "room-1", 2, "s", std::int64_t{1} << 40},
         "86a174a672656a6f696ea372696403a4726f6f6da6726f6f6d2d31a56163746f7202a6736563726574a173a46c617374cf0"
         "000010000000000"},
        {"rejoin", RejoinRequest{3, "room-1", 2, "s"},
         "85a174a672656a6f696ea372696403a4726f6f6da6726f6f6d2d31a56163746f7202a6736563726574a173"},
        {"join", JoinRoomRequest{4, "n1-room-7", "0123abcd"},
         "84a174a46a6f696ea372696404a4726f6f6da96e312d726f6f6d2d37a67469636b6574a83031323361626364"},
        {"leave inactive", LeaveRequest{5, true}, "83a174a56c65617665a372696405a8696e616374697665c3"},
        {"setRoom", SetRoomPropertiesRequest{{{"k", 1}}}, "82a174a7736574526f6f6da570726f707381a16b01"},
        {"setRoom conditional", SetRoomPropertiesRequest{{{"ClaimedCard", 4}}, {{"CardNo", -4}}, 9},
         "84a174a7736574526f6f6da372696409a570726f707381ab436c61696d65644361726404a665787065637481a6436172644"
         "e6ffc"},
        {"setPlayer", SetPlayerPropertiesRequest{2, {{"score", 3}, {"StartTime", 12.5f}}},
         "83a174a9736574506c61796572a56163746f7202a570726f707382a573636f726503a9537461727454696d65ca4148000"
         "0"},
        {"setFlags both", SetRoomFlagsRequest{true, false},
         "83a174a8736574466c616773a46f70656ec3a776697369626c65c2"},
        {"setFlags open", SetRoomFlagsRequest{false, std::nullopt}, "82a174a8736574466c616773a46f70656ec2"},
        {"setFlags visible", SetRoomFlagsRequest{std::nullopt, true},
         "82a174a8736574466c616773a776697369626c65c3"},
        {"setFlags none", SetRoomFlagsRequest{}, "81a174a8736574466c616773"},
        {"loadScene", LoadSceneRequest{"MultiPlayerGamePlay"},
         "82a174a96c6f61645363656e65a57363656e65b34d756c7469506c6179657247616d65506c6179"},
        {"time", TimeRequest{1234.5}, "82a174a474696d65a26374cb40934a0000000000"},
    };
    for (const auto& c : cases) {
        std::string bytes;
        encodeRequest(c.request, bytes);
        EXPECT_EQ(hexOf(bytes), c.hex) << c.name;
        // The decoder reads back every field the encoder wrote: written again, nothing is lost.
        auto decoded = decodeRequests(bytes);
        ASSERT_TRUE(decoded.ok()) << c.name << ": " << decoded.error().message;
        std::string again;
        encodeRequest(decoded->front(), again);
        EXPECT_EQ(hexOf(again), c.hex) << c.name;
    }
}

TEST(CodecBytes, EveryEventKeepsItsBytes) {
    const EventBytes cases[] = {
        {"connected", ConnectedEvent{"guest:Ada", 99.5},
         "83a174a9636f6e6e6563746564a3756964a967756573743a416461a474696d65cb4058e00000000000"},
        {"joined", fullJoined(),
         "de0014a174a66a6f696e6564a3726964cd012ca4726f6f6da96e312d726f6f6d2d37a56163746f7202a6736563726574a27"
         "333a66d617374657201a46f70656ec2a776697369626c65c2a36d617802a9706c6179657254746cce00011170a8656d7074"
         "7954746ccd1388a570726f707383a857696e436f696e73cd01f4a166ca3f000000a173a178a56c6f62627992a857696e436"
         "f696e73a44d6f6465a57363656e65a44475656ca76d656d626572739286a56163746f7201a46e69636ba3416461a3756964"
         "a466622d31a6616374697665c3a570726f707381a25850fda87665726966696564c386a56163746f7202a46e69636ba2426"
         "fa3756964a867756573743a426fa6616374697665c2a570726f707380a87665726966696564c2a474696d65cb4028800000"
         "000000a672656a6f696ec3a763726561746f72c3a66d697373656403a3736571cf0000010000000000"},
        {"joined plain", JoinedEvent{},
         "de0014a174a66a6f696e6564a372696400a4726f6f6da0a56163746f7200a6736563726574a0a66d617374657200a46f706"
         "56ec3a776697369626c65c3a36d617800a9706c6179657254746c00a8656d70747954746c00a570726f707380a56c6f6262"
         "7990a57363656e65a0a76d656d6265727390a474696d65cb0000000000000000a672656a6f696ec2a763726561746f72c2a"
         "66d697373656400a373657100"},
        {"error", ErrorEvent{9, ErrorCode::ConditionFailed, "no"},
         "84a174a56572726f72a372696409a4636f6465af636f6e646974696f6e4661696c6564a36d7367a26e6f"},
        {"roomProps", RoomPropertiesEvent{1, {{"k", 1}, {"s", std::string("v")}}, 70000},
         "84a174a9726f6f6d50726f7073a2627901a3736571ce00011170a570726f707382a16b01a173a176"},
        {"playerProps", PlayerPropertiesEvent{2, 1, {{"f", 2.5f}}, 42},
         "85a174ab706c6179657250726f7073a56163746f7202a2627901a37365712aa570726f707381a166ca40200000"},
        {"entered", PlayerEnteredEvent{{3, "C", "guest:C", true, {{"XP", 1}}, false}, true, 44},
         "84a174a7656e7465726564a672656a6f696ec3a37365712ca66d656d62657286a56163746f7203a46e69636ba143a375696"
         "4a767756573743a43a6616374697665c3a570726f707381a2585001a87665726966696564c2"},
        {"playerLeft", PlayerLeftEvent{3, true, 45},
         "84a174aa706c617965724c656674a56163746f7203a8696e616374697665c3a37365712d"},
        {"master", MasterChangedEvent{2, 46}, "83a174a66d6173746572a56163746f7202a37365712e"},
        {"flags", RoomFlagsEvent{false, true, 47},
         "84a174a5666c616773a46f70656ec2a776697369626c65c3a37365712f"},
        {"scene", SceneEvent{"S", 1, 48}, "84a174a57363656e65a57363656e65a153a2627901a373657130"},
        {"leftRoom", LeftRoomEvent{6}, "82a174a86c656674526f6f6da372696406"},
        {"redirect", RedirectEvent{4, "ws://127.0.0.1:9360/", "n1-room-7", "0123abcd"},
         "85a174a87265646972656374a372696404a375726cb477733a2f2f3132372e302e302e313a393336302fa4726f6f6da96e3"
         "12d726f6f6d2d37a67469636b6574a83031323361626364"},
        {"time", TimeEvent{1234.5, -0.25},
         "83a174a474696d65a26374cb40934a0000000000a27374cbbfd0000000000000"},
    };
    for (const auto& c : cases) {
        std::string bytes;
        encodeEvent(c.event, bytes);
        EXPECT_EQ(hexOf(bytes), c.hex) << c.name;
        auto decoded = decodeEvents(bytes);
        ASSERT_TRUE(decoded.ok()) << c.name << ": " << decoded.error().message;
        std::string again;
        encodeEvent(decoded->front(), again);
        EXPECT_EQ(hexOf(again), c.hex) << c.name;
    }
}
