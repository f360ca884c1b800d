#pragma once
// The server side of WebSocket framing (RFC 6455 section 5) after the opening handshake: reading
// the masked frames a client sends and writing the unmasked frames a server sends. No extensions
// are negotiated, so any reserved bit is an error. Pure bytes in, events out: the transport feeds
// whatever the socket gave and acts on what next() returns.
//
// Thread safety: none; one reader per connection.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nexo::ws {

enum class Opcode : std::uint8_t { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };

// Close codes of RFC 6455 section 7.4.1 that this side uses.
namespace close_code {
constexpr std::uint16_t normal = 1000;
constexpr std::uint16_t goingAway = 1001;
constexpr std::uint16_t protocolError = 1002;
constexpr std::uint16_t noStatus = 1005; // never sent: what an empty close frame means
constexpr std::uint16_t badPayload = 1007;
constexpr std::uint16_t policy = 1008;
constexpr std::uint16_t tooBig = 1009;
constexpr std::uint16_t tryAgainLater = 1013;

// Whether a peer may send `code` in a close frame (RFC 6455 section 7.4): the defined codes
// 1000-1003 and 1007-1014, and 3000-4999 for libraries and applications. 1004-1006 and 1015 are
// reserved and never sent; everything else is unassigned.
constexpr bool isValidFromPeer(std::uint16_t code) {
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}
} // namespace close_code

struct Incoming {
    enum class Kind {
        Binary, // a whole binary message in `payload`
        Text,   // a text message began; its bytes are skipped
        Ping,   // `payload` is what the pong must carry
        Pong,
        Close,         // `closeCode` and `payload` (the reason)
        TooBig,        // a message past the limit began; its bytes are skipped
        ProtocolError, // `payload` says what; nothing more is read after it
    };
    Kind kind = Kind::Binary;
    // Points into the reader's buffer: valid until the next call of writable() or next().
    std::string_view payload;
    std::uint16_t closeCode = close_code::noStatus;
};

class FrameReader {
  public:
    explicit FrameReader(std::size_t maxMessageBytes) : m_maxMessage(maxMessageBytes) {}

    // Room for at least `atLeast` more received bytes; commit() says how many were written.
    char* writable(std::size_t atLeast);
    void commit(std::size_t received) { m_end += received; }

    // The next event in the bytes committed so far, or nothing until more bytes arrive.
    std::optional<Incoming> next();

    std::size_t buffered() const { return m_end - m_begin; }

  private:
    std::optional<Incoming> fail(std::string_view why);
    std::optional<Incoming> dataFrame(bool fin, Opcode opcode, std::string_view payload);

    std::size_t m_maxMessage;
    std::string m_buffer;
    std::size_t m_begin = 0;      // first unread byte
    std::size_t m_end = 0;        // one past the last received byte
    std::string m_message;        // a fragmented binary message being put together
    bool m_inMessage = false;     // a data message has begun and not ended
    bool m_skipping = false;      // the message that began is dropped (text or too big)
    std::uint64_t m_skipLeft = 0; // payload bytes of the current frame still to drop
    bool m_skipFin = false;       // the frame being dropped ends its message
    bool m_failed = false;
};

// Appends one unmasked frame header (server to client) for a payload of `length` bytes.
void appendFrameHeader(std::string& out, Opcode opcode, std::size_t length);

// Appends a close frame; the reason is cut to the 123 bytes a control frame leaves for it.
void appendCloseFrame(std::string& out, std::uint16_t code, std::string_view reason);

// Appends a whole control frame (ping or pong) with up to 125 bytes of payload.
void appendControlFrame(std::string& out, Opcode opcode, std::string_view payload);

} // namespace nexo::ws
