// The server's WebSocket framing: client frames as a browser or the npm `ws` package writes them
// (masked, possibly fragmented, control frames in between), fed whole and byte by byte, and the
// frames a conforming client must not send.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "nexo/protocol/WebSocketFrames.h"

using namespace nexo::ws;
using Kind = Incoming::Kind;

namespace {

// A client frame: masked with a fixed key, the length in its shortest form.
std::string clientFrame(std::uint8_t opcode, std::string_view payload, bool fin = true,
                        std::uint8_t extra = 0) {
    std::string out;
    // FIN goes in the top bit, the opcode in the low four; `extra` lets a case set a reserved bit
    // such as 0x40 in between. A whole binary "one" thus starts 0x82 0x83.
    out.push_back(static_cast<char>((fin ? 0x80 : 0) | extra | opcode));
    const auto n = payload.size();
    if (n < 126) {
        out.push_back(static_cast<char>(0x80 | n));
    } else if (n <= 0xffff) {
        // The marker 126 announces two length bytes, high byte first: 300 goes out as 0xfe 0x01
        // 0x2c.
        out.push_back(static_cast<char>(0x80 | 126));
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(n & 0xff));
    } else {
        out.push_back(static_cast<char>(0x80 | 127));
        // Eight bytes, high byte first; widening to 64 bits before the shift keeps a shift of 56
        // defined where size_t has only 32.
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>((static_cast<std::uint64_t>(n) >> shift) & 0xff));
    }
    // The mask repeats every four payload bytes, so a reader that takes a payload in pieces must
    // keep its place in the key: the fifth byte uses key[0] again.
    const unsigned char key[4] = {0x37, 0xfa, 0x21, 0x3d};
    out.append(reinterpret_cast<const char*>(key), 4);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(static_cast<char>(payload[i] ^ key[i % 4]));
    return out;
}

// One reported event with its own copy of the payload, so it can still be compared after the
// reader has been fed more bytes. The code is 0 for every kind but Close.
struct Seen {
    Kind kind;
    std::string payload;
    std::uint16_t code;
    bool operator==(const Seen&) const = default;
};

// Ends only when next() has nothing to give, so a reader that kept repeating an error would hang
// here rather than fail a check.
std::vector<Seen> drain(FrameReader& reader) {
    std::vector<Seen> seen;
    while (auto e = reader.next())
        seen.push_back(
            {e->kind, std::string(e->payload), e->kind == Kind::Close ? e->closeCode : std::uint16_t{0}});
    return seen;
}

// writable() must offer room for the whole piece before the copy, and commit() then announces
// exactly the bytes written.
void feed(FrameReader& reader, std::string_view bytes) {
    std::memcpy(reader.writable(bytes.size()), bytes.data(), bytes.size());
    reader.commit(bytes.size());
}

// Everything the reader reports for `bytes`, fed in pieces of `step` bytes (0: all at once).
std::vector<Seen> read(std::string_view bytes, std::size_t step = 0, std::size_t max = 1024) {
    FrameReader reader(max);
    std::vector<Seen> seen;
    if (step == 0)
        step = bytes.size();
    // Draining after every piece keeps the order of events and lets frames complete at different
    // feeds; substr cuts the last piece short. With empty input the loop never runs, so a step of
    // 0 does no harm.
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        feed(reader, bytes.substr(at, step));
        auto more = drain(reader);
        seen.insert(seen.end(), more.begin(), more.end());
    }
    return seen;
}

// A close body is the code, high byte first, and then the reason: 1000 becomes 0x03 0xe8.
std::string closeBody(std::uint16_t code, std::string_view reason) {
    std::string body{static_cast<char>(code >> 8), static_cast<char>(code & 0xff)};
    return body.append(reason);
}

} // namespace

TEST(WebSocketFrames, ConformingClientTraffic) {
    const std::string big(70000, 'b'); // 64-bit length form
    const std::string mid(300, 'm');   // 16-bit length form
    // The pong sits between "frag" and "men", fragments of one message whose first frame has
    // opcode 2 and whose others have 0.
    const std::string stream = clientFrame(2, "one") + clientFrame(2, mid) + clientFrame(9, "are you there") +
                               clientFrame(2, "frag", false) + clientFrame(10, "") +
                               clientFrame(0, "men", false) + clientFrame(0, "ted") + clientFrame(2, "") +
                               clientFrame(2, big) + clientFrame(8, closeBody(1000, "bye"));
    // The pong comes before "fragmented" because a message is reported only once its last fragment
    // is in, while control frames are reported at once. The close reason arrives without its two
    // code bytes.
    const std::vector<Seen> expected = {
        {Kind::Binary, "one", 0}, {Kind::Binary, mid, 0},          {Kind::Ping, "are you there", 0},
        {Kind::Pong, "", 0},      {Kind::Binary, "fragmented", 0}, {Kind::Binary, "", 0},
        {Kind::Binary, big, 0},   {Kind::Close, "bye", 1000},
    };
    // Steps of 1, 3 and 7 split headers, lengths and masks across feeds. The limit of 100000
    // leaves room for the 70000-byte message.
    for (std::size_t step : {0, 1, 3, 7, 1000}) {
        SCOPED_TRACE("fed in pieces of " + std::to_string(step));
        EXPECT_EQ(read(stream, step, 100000), expected);
    }
}

TEST(WebSocketFrames, TextAndOversizedMessagesAreAnnouncedOnceAndSkipped) {
    const std::string big(2000, 'x');
    const std::string stream = clientFrame(1, "hello") + clientFrame(2, big) + clientFrame(2, "par", false) +
                               clientFrame(9, "p") + clientFrame(0, big, false) + clientFrame(0, "end") +
                               clientFrame(2, "after") + clientFrame(8, "");
    // The ping precedes the second TooBig because "par" alone is within 1024; only the next
    // fragment takes the message to 2003 bytes. Its final "end" is swallowed without a second
    // report, and "after" shows that the reader has found the next frame.
    const std::vector<Seen> expected = {
        {Kind::Text, "", 0},   {Kind::TooBig, "", 0},      {Kind::Ping, "p", 0},
        {Kind::TooBig, "", 0}, {Kind::Binary, "after", 0}, {Kind::Close, "", close_code::noStatus},
    };
    for (std::size_t step : {0, 1, 64}) {
        SCOPED_TRACE("fed in pieces of " + std::to_string(step));
        EXPECT_EQ(read(stream, step, 1024), expected);
    }
}

TEST(WebSocketFrames, SkippedMessagesAreNotBuffered) {
    FrameReader reader(1024);
    const std::string frame = clientFrame(2, std::string(1 << 20, 'z'));
    // The header takes 14 bytes here: 2, then 8 of length, then 4 of mask. Sixteen bytes therefore
    // hold just two of the payload, and TooBig must come from the announced length alone.
    feed(reader, frame.substr(0, 16));
    EXPECT_EQ(drain(reader), (std::vector<Seen>{{Kind::TooBig, "", 0}}));
    for (std::size_t at = 16; at < frame.size(); at += 4096) {
        feed(reader, frame.substr(at, 4096));
        EXPECT_TRUE(drain(reader).empty());
        // Checked after each piece, since a check at the end would miss a payload that was held
        // and then dropped.
        EXPECT_EQ(reader.buffered(), 0u);
    }
}

TEST(WebSocketFrames, ProtocolErrorsStopTheReader) {
    std::string unmasked = clientFrame(2, "abc");
    // Only the mask bit is cleared; the key and the masked payload stay in the stream.
    unmasked[1] = static_cast<char>(unmasked[1] & 0x7f);
    std::string longForm = clientFrame(2, "abc");
    // The single length byte 0x83 becomes 0xfe 0x00 0x03: still 3, but in the 16-bit form that is
    // meant for 126 and up.
    longForm.replace(1, 1, std::string{static_cast<char>(0x80 | 126), 0, 3});
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"unmasked", unmasked},
        {"reserved bit", clientFrame(2, "abc", true, 0x40)},
        {"unknown data opcode", clientFrame(3, "abc")},
        {"unknown control opcode", clientFrame(11, "")},
        {"fragmented ping", clientFrame(9, "p", false)},
        {"long ping", clientFrame(9, std::string(126, 'p'))},
        {"stray continuation", clientFrame(0, "abc")},
        {"message inside a message", clientFrame(2, "a", false) + clientFrame(2, "b")},
        {"one-byte close", clientFrame(8, "x")},
        {"length not shortest", longForm},
    };
    for (const auto& c : cases) {
        // A valid frame follows each bad one, so exactly one event proves both that the error is
        // reported once and that nothing after it is read.
        auto seen = read(c.bytes + clientFrame(2, "never"));
        ASSERT_EQ(seen.size(), 1u) << c.name;
        EXPECT_EQ(seen[0].kind, Kind::ProtocolError) << c.name;
        EXPECT_FALSE(seen[0].payload.empty()) << c.name;
    }
}

TEST(WebSocketFrames, ServerFramesHaveTheirLengthInShortestForm) {
    // The values on both sides of each change of form: 125 and 126, 65535 and 65536.
    for (std::size_t n : {0, 125, 126, 65535, 65536}) {
        std::string out;
        appendFrameHeader(out, Opcode::Binary, n);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(static_cast<unsigned char>(out[0]), 0x82u);
        EXPECT_EQ(out.size(), n < 126 ? 2u : n <= 65535 ? 4u : 10u) << n;
        EXPECT_EQ(static_cast<unsigned char>(out[1]) & 0x80u, 0u) << "server frames are not masked";
    }
    std::string close;
    appendCloseFrame(close, close_code::tooBig, std::string(300, 'r'));
    // A control frame carries at most 125 bytes, so the 300-byte reason is cut to 123 after the
    // two code bytes.
    ASSERT_EQ(close.size(), 2u + 125u);
    EXPECT_EQ(static_cast<unsigned char>(close[0]), 0x88u);
    // The shift binds tighter than the |, so this joins 0x03 and 0xf1 into 1009.
    EXPECT_EQ(static_cast<unsigned char>(close[2]) << 8 | static_cast<unsigned char>(close[3]), 1009);
}
