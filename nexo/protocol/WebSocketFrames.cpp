/*
 * Turns the bytes a client sends into WebSocket events and builds the frames sent back. The caller
 * gets room from writable(), commits what it received, then calls next() until it returns nothing;
 * an incomplete frame stays in the buffer and is parsed again from its header. Payloads are
 * unmasked in place and handed out as views, while a fragmented binary message is gathered in
 * m_message. The m_inMessage, m_skipping and m_skipLeft fields carry a message across frames and
 * calls, and m_failed ends reading for good.
 */
#include "nexo/protocol/WebSocketFrames.h"

#include <algorithm>
#include <cstring>

namespace nexo::ws {

namespace {

constexpr std::size_t maxControlPayload = 125;

bool isControl(std::uint8_t opcode) {
    return opcode >= 8;
}

// XORs the payload with the 4-byte key, eight bytes at a time where it can.
void unmask(char* data, std::size_t length, const unsigned char* key) {
    // The key is repeated into eight bytes and moved by memcpy, so the result is the same in
    // either byte order and the payload may start at any address.
    std::uint64_t wide;
    unsigned char k8[8];
    for (int i = 0; i < 8; ++i)
        k8[i] = key[i % 4];
    std::memcpy(&wide, k8, 8);
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, data + i, 8);
        chunk ^= wide;
        std::memcpy(data + i, &chunk, 8);
    }
    // At most seven bytes are left. The loop above stops at a multiple of 8, so i % 4 still picks
    // the right key byte: for 13 bytes it goes on at i = 8 with key[0].
    for (; i < length; ++i)
        data[i] = static_cast<char>(data[i] ^ key[i % 4]);
}

} // namespace

// ---- reading --------------------------------------------------------------------------------
char* FrameReader::writable(std::size_t atLeast) {
    if (m_begin == m_end)
        m_begin = m_end = 0;
    // Unread bytes move to the front before the buffer grows, so space already read is used again.
    // Either step can move the bytes that earlier payload views point to.
    if (m_buffer.size() - m_end < atLeast && m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_buffer.size() - m_end < atLeast)
        m_buffer.resize(m_end + atLeast);
    return m_buffer.data() + m_end;
}

std::optional<Incoming> FrameReader::fail(std::string_view why) {
    m_failed = true;
    return Incoming{Incoming::Kind::ProtocolError, why, close_code::protocolError};
}

std::optional<Incoming> FrameReader::next() {
    while (!m_failed) {
        // The rest of a dropped frame goes first: m_begin is inside its payload, and reading a
        // header there would take payload bytes for one.
        if (m_skipLeft > 0) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(m_skipLeft, m_end - m_begin));
            m_begin += n;
            m_skipLeft -= n;
            if (m_skipLeft > 0)
                return std::nullopt;
            if (m_skipFin)
                m_inMessage = m_skipping = false;
        }
        const std::size_t available = m_end - m_begin;
        if (available < 2)
            return std::nullopt;
        const auto* p = reinterpret_cast<const unsigned char*>(m_buffer.data() + m_begin);
        const bool fin = (p[0] & 0x80) != 0;
        const std::uint8_t opcode = p[0] & 0x0f;
        if ((p[0] & 0x70) != 0)
            return fail("reserved bits set");
        if ((p[1] & 0x80) == 0)
            return fail("client frames must be masked");
        std::size_t header = 2;
        std::uint64_t length = p[1] & 0x7f;
        if (length == 126) {
            header = 4;
            if (available < header)
                return std::nullopt;
            length = (std::uint64_t{p[2]} << 8) | p[3];
            if (length < 126)
                return fail("length not in its shortest form");
        } else if (length == 127) {
            header = 10;
            if (available < header)
                return std::nullopt;
            length = 0;
            for (int i = 2; i < 10; ++i)
                length = (length << 8) | p[i];
            // Keeping the length under 2^63 also keeps the sums with m_message.size() and header
            // below from wrapping around.
            if (length >> 63)
                return fail("length past 63 bits");
            if (length <= 0xffff)
                return fail("length not in its shortest form");
        }
        // The four key bytes count as header. Whether they have arrived is asked only after the
        // checks below, so a bad frame is refused without waiting for them.
        header += 4;
        if (isControl(opcode)) {
            if (opcode > 10)
                return fail("unknown control opcode");
            if (!fin)
                return fail("fragmented control frame");
            if (length > maxControlPayload)
                return fail("control frame longer than 125 bytes");
        } else {
            if (opcode > 2)
                return fail("unknown data opcode");
            if (opcode == 0 && !m_inMessage)
                return fail("continuation frame outside a message");
            if (opcode != 0 && m_inMessage)
                return fail("new message inside a fragmented one");
        }
        if (available < header)
            return std::nullopt;

        // Data frames of a message being dropped, or the first frame of one to drop, are never
        // buffered: their payload is skipped as it arrives.
        if (!isControl(opcode)) {
            const bool text = opcode == 1;
            // m_message keeps its old bytes after a message ends, so its size counts only for a
            // continuation. With a limit of 1000 and 900 bytes gathered, a frame of 101 is too big
            // and one of 100 is not.
            const std::size_t sofar = opcode == 0 ? m_message.size() : 0;
            const bool tooBig = !m_skipping && sofar + length > m_maxMessage;
            if (m_skipping || text || tooBig) {
                m_begin += header;
                m_skipLeft = length;
                m_skipFin = fin;
                m_inMessage = true;
                // One event is given per dropped message; its later frames are skipped silently.
                const bool announce = !m_skipping;
                m_skipping = true;
                // With no payload to skip, the branch at the top never runs for this frame, so the
                // message has to be ended here.
                if (length == 0 && fin)
                    m_inMessage = m_skipping = false;
                if (announce)
                    return Incoming{text ? Incoming::Kind::Text : Incoming::Kind::TooBig, {}, {}};
                continue;
            }
        }
        if (available < header + length)
            return std::nullopt;
        char* payload = m_buffer.data() + m_begin + header;
        const auto size = static_cast<std::size_t>(length);
        // Unmasking twice would bring the masked bytes back, so this waits until the frame is
        // complete, and m_begin moves past it at once.
        unmask(payload, size, p + header - 4);
        m_begin += header + size;
        const std::string_view bytes(payload, size);
        if (!isControl(opcode)) {
            if (auto event = dataFrame(fin, static_cast<Opcode>(opcode), bytes))
                return event;
            continue;
        }
        switch (static_cast<Opcode>(opcode)) {
        case Opcode::Ping:
            return Incoming{Incoming::Kind::Ping, bytes, {}};
        case Opcode::Pong:
            return Incoming{Incoming::Kind::Pong, bytes, {}};
        case Opcode::Close: {
            if (size == 1)
                return fail("close frame with a one-byte body");
            if (size == 0)
                return Incoming{Incoming::Kind::Close, {}, close_code::noStatus};
            // The code comes high byte first: 0x03 0xe8 is 1000.
            const auto code = static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[0]) << 8) |
                                                         static_cast<unsigned char>(bytes[1]));
            return Incoming{Incoming::Kind::Close, bytes.substr(2), code};
        }
        default:
            return fail("unknown control opcode");
        }
    }
    m_begin = m_end; // after a protocol error the rest is dropped unread
    return std::nullopt;
}

std::optional<Incoming> FrameReader::dataFrame(bool fin, Opcode opcode, std::string_view payload) {
    // The common case, a whole message in one frame, is handed out without a copy.
    if (fin && opcode == Opcode::Binary)
        return Incoming{Incoming::Kind::Binary, payload, {}};
    // A first fragment replaces whatever an earlier message left, including one dropped halfway.
    if (opcode == Opcode::Binary)
        m_message.assign(payload);
    else
        m_message.append(payload);
    m_inMessage = !fin;
    if (!fin)
        return std::nullopt;
    return Incoming{Incoming::Kind::Binary, m_message, {}};
}

// ---- writing --------------------------------------------------------------------------------
void appendFrameHeader(std::string& out, Opcode opcode, std::size_t length) {
    out.push_back(static_cast<char>(0x80 | static_cast<std::uint8_t>(opcode)));
    if (length < 126) {
        out.push_back(static_cast<char>(length));
    } else if (length <= 0xffff) {
        // 126 and 127 are markers for a length in the next two or eight bytes, high byte first:
        // 300 is written as 126, 1, 44.
        out.push_back(static_cast<char>(126));
        out.push_back(static_cast<char>(length >> 8));
        out.push_back(static_cast<char>(length & 0xff));
    } else {
        out.push_back(static_cast<char>(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>((static_cast<std::uint64_t>(length) >> shift) & 0xff));
    }
}

void appendControlFrame(std::string& out, Opcode opcode, std::string_view payload) {
    payload = payload.substr(0, maxControlPayload);
    appendFrameHeader(out, opcode, payload.size());
    out.append(payload);
}

void appendCloseFrame(std::string& out, std::uint16_t code, std::string_view reason) {
    reason = reason.substr(0, maxControlPayload - 2);
    appendFrameHeader(out, Opcode::Close, reason.size() + 2);
    out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(code & 0xff));
    out.append(reason);
}

} // namespace nexo::ws
