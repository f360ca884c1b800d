/*
 * Turns values into MessagePack bytes, and such bytes back into a Node tree, refusing input that
 * is malformed or over the limits. The writer picks the shortest form for integers, strings and
 * container headers; after a header the caller itself must write as many items as it announced.
 * Reading starts in readOne, where a Reader dispatches on the tag byte and calls itself for the
 * items of a container, so the depth limit also bounds the recursion. An error at any level ends
 * the whole read and leaves the offset where the reader stopped, so only a success gives a
 * position to go on from.
 */
#include "nexo/protocol/MsgPack.h"

#include <cstring>

namespace nexo::msgpack {

// ---- writer ---------------------------------------------------------------------------------
void Writer::be(std::uint64_t v, int bytes) {
    // Highest byte first, as MessagePack wants: 300 in 2 bytes gives 0x01, then 0x2c. Bits above
    // the requested bytes are dropped, so the caller picks a width that fits.
    for (int i = bytes - 1; i >= 0; --i)
        byte(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Writer::integer(std::int64_t v) {
    // Non-negative values take the unsigned tags, each at its smallest width: 200 becomes cc c8,
    // 300 becomes cd 01 2c.
    if (v >= 0) {
        if (v < 128)
            return byte(static_cast<std::uint8_t>(v));
        if (v <= 0xff)
            return byte(0xcc), be(static_cast<std::uint64_t>(v), 1);
        if (v <= 0xffff)
            return byte(0xcd), be(static_cast<std::uint64_t>(v), 2);
        if (v <= 0xffffffffLL)
            return byte(0xce), be(static_cast<std::uint64_t>(v), 4);
        return byte(0xcf), be(static_cast<std::uint64_t>(v), 8);
    }
    // For -32 to -1 the low byte is itself the tag: -1 gives 0xff and -32 gives 0xe0, the range
    // the reader takes as small negatives.
    if (v >= -32)
        return byte(static_cast<std::uint8_t>(v));
    // The cast to unsigned keeps the two's complement bits, so the low bytes are the signed
    // encoding: -100 is written as d0 9c.
    if (v >= -128)
        return byte(0xd0), be(static_cast<std::uint64_t>(v), 1);
    if (v >= -32768)
        return byte(0xd1), be(static_cast<std::uint64_t>(v), 2);
    if (v >= -2147483648LL)
        return byte(0xd2), be(static_cast<std::uint64_t>(v), 4);
    byte(0xd3);
    be(static_cast<std::uint64_t>(v), 8);
}

void Writer::float32(float v) {
    std::uint32_t bits;
    // Copies the bit pattern, not the numeric value: 1.0f goes out as ca 3f 80 00 00.
    std::memcpy(&bits, &v, 4);
    byte(0xca);
    be(bits, 4);
}

void Writer::float64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    byte(0xcb);
    be(bits, 8);
}

void Writer::string(std::string_view s) {
    const std::size_t n = s.size();
    // The length counts bytes, not characters. Below 32 it fits the low five bits of the tag, so
    // "noMatch" starts with 0xa7.
    if (n < 32)
        byte(static_cast<std::uint8_t>(0xa0 | n));
    else if (n <= 0xff)
        byte(0xd9), be(n, 1);
    else if (n <= 0xffff)
        byte(0xda), be(n, 2);
    else
        byte(0xdb), be(n, 4);
    m_out.append(s);
}

void Writer::arrayHeader(std::size_t n) {
    if (n < 16)
        byte(static_cast<std::uint8_t>(0x90 | n));
    else if (n <= 0xffff)
        byte(0xdc), be(n, 2);
    else
        byte(0xdd), be(n, 4);
}

void Writer::mapHeader(std::size_t n) {
    // Here n counts key and value pairs, so 2 * n values must follow, each key before its value.
    if (n < 16)
        byte(static_cast<std::uint8_t>(0x80 | n));
    else if (n <= 0xffff)
        byte(0xde), be(n, 2);
    else
        byte(0xdf), be(n, 4);
}

// ---- reader ---------------------------------------------------------------------------------
const Node* Node::find(std::string_view key) const {
    // A node that is not a map gives null just like a missing key, so a caller need not test the
    // kind first. The result points into this node's items and lasts only as long as they are
    // unchanged.
    if (kind != Kind::Map)
        return nullptr;
    // Steps over whole pairs, so a string value is never mistaken for a key. With duplicate keys
    // the first one wins.
    for (std::size_t i = 0; i + 1 < items.size(); i += 2)
        if (items[i].kind == Kind::String && items[i].text == key)
            return &items[i + 1];
    return nullptr;
}

namespace {

// Well-formed UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates, nothing past
// U+10FFFF. Strings go on to other members, whose decoders may be stricter than ours.
bool isUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xbf; // the range of the second byte
        // 0xc0 and 0xc1 are left out because they could only start overlong forms; a stray
        // continuation byte (0x80 to 0xbf) falls through to the refusal.
        if (c >= 0xc2 && c <= 0xdf)
            length = 2;
        else if (c >= 0xe0 && c <= 0xef) {
            length = 3;
            // After 0xe0 a second byte below 0xa0 would be overlong; after 0xed one above 0x9f
            // would encode a surrogate, such as ed a0 80 for U+D800.
            low = c == 0xe0 ? 0xa0 : 0x80;
            high = c == 0xed ? 0x9f : 0xbf;
        } else if (c >= 0xf0 && c <= 0xf4) {
            length = 4;
            // f0 90 80 80 is U+10000, the first code point that needs four bytes, and f4 8f bf bf
            // is U+10FFFF, the last one allowed.
            low = c == 0xf0 ? 0x90 : 0x80;
            high = c == 0xf4 ? 0x8f : 0xbf;
        } else
            return false;
        // The length test must come first: it keeps p[1] and the loop below from reading past the
        // end.
        if (static_cast<std::size_t>(end - p) < length || p[1] < low || p[1] > high)
            return false;
        for (std::size_t i = 2; i < length; ++i)
            if ((p[i] & 0xc0) != 0x80)
                return false;
        p += length;
    }
    return true;
}

class Reader {
  public:
    Reader(std::string_view bytes, std::size_t& offset, const ReadLimits& limits)
        : m_bytes(bytes), m_pos(offset), m_limits(limits) {}

    Result<Node> value(std::size_t depth) {
        // take() does no bounds check of its own, so every path tests the remaining bytes before
        // calling it.
        if (m_pos >= m_bytes.size())
            return truncated();
        const std::uint8_t tag = take();
        Node node;
        if (tag <= 0x7f)
            return intNode(tag);
        if (tag >= 0xe0)
            return intNode(static_cast<std::int8_t>(tag));
        // The low bits of these short tags hold the count or length: 0x83 is a map of three pairs,
        // 0xa7 a string of seven bytes.
        if ((tag & 0xf0) == 0x80)
            return container(Kind::Map, tag & 0x0f, depth);
        if ((tag & 0xf0) == 0x90)
            return container(Kind::Array, tag & 0x0f, depth);
        if ((tag & 0xe0) == 0xa0)
            return text(Kind::String, tag & 0x1f);
        switch (tag) {
        case 0xc0:
            return Node{};
        case 0xc2:
            node.kind = Kind::Bool;
            node.boolean = false;
            return node;
        case 0xc3:
            node.kind = Kind::Bool;
            node.boolean = true;
            return node;
        case 0xc4:
            return sized(Kind::Binary, 1);
        case 0xc5:
            return sized(Kind::Binary, 2);
        case 0xc6:
            return sized(Kind::Binary, 4);
        case 0xca:
            return floatNode(4);
        case 0xcb:
            return floatNode(8);
        case 0xcc:
            return unsignedNode(1);
        case 0xcd:
            return unsignedNode(2);
        case 0xce:
            return unsignedNode(4);
        case 0xcf:
            return unsignedNode(8);
        case 0xd0:
            return signedNode(1);
        case 0xd1:
            return signedNode(2);
        case 0xd2:
            return signedNode(4);
        case 0xd3:
            return signedNode(8);
        case 0xd9:
            return sized(Kind::String, 1);
        case 0xda:
            return sized(Kind::String, 2);
        case 0xdb:
            return sized(Kind::String, 4);
        case 0xdc:
            return sizedContainer(Kind::Array, 2, depth);
        case 0xdd:
            return sizedContainer(Kind::Array, 4, depth);
        case 0xde:
            return sizedContainer(Kind::Map, 2, depth);
        case 0xdf:
            return sizedContainer(Kind::Map, 4, depth);
        case 0xd4:
            return extension(1);
        case 0xd5:
            return extension(2);
        case 0xd6:
            return extension(4);
        case 0xd7:
            return extension(8);
        case 0xd8:
            return extension(16);
        case 0xc7:
        case 0xc8:
        case 0xc9: {
            auto len = uint(tag == 0xc7 ? 1 : tag == 0xc8 ? 2 : 4);
            if (!len.ok())
                return len.error();
            return extension(1 + len.value()); // type byte plus data
        }
        default:
            return makeError(ErrorCode::BadFrame, "unknown MessagePack tag");
        }
    }

  private:
    static Error truncated() { return makeError(ErrorCode::BadFrame, "truncated MessagePack data"); }
    std::uint8_t take() { return static_cast<std::uint8_t>(m_bytes[m_pos++]); }
    std::size_t left() const { return m_bytes.size() - m_pos; }

    Result<std::uint64_t> uint(int bytes) {
        // Checks the full width up front, so a truncated number consumes none of its bytes.
        if (left() < static_cast<std::size_t>(bytes))
            return truncated();
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | take();
        return v;
    }

    static Node intNode(std::int64_t v) {
        Node n;
        n.kind = Kind::Int;
        n.integer = v;
        return n;
    }

    Result<Node> unsignedNode(int bytes) {
        NEXO_TRY(v, uint(bytes));
        Node n = intNode(static_cast<std::int64_t>(v));
        // The cast above turns values from 2^63 on negative; the flag lets a caller tell them from
        // real negative numbers.
        n.isUnsignedBig = v > static_cast<std::uint64_t>(INT64_MAX);
        return n;
    }

    Result<Node> signedNode(int bytes) {
        NEXO_TRY(v, uint(bytes));
        // For one byte 0x9c the shift is 56: the sign bit lands in bit 63, and shifting back fills
        // with ones, giving -100. For eight bytes the shift is 0.
        const int shift = 64 - 8 * bytes;
        // Sign-extend through an arithmetic shift of the value placed in the high bits.
        const auto s = static_cast<std::int64_t>(v << shift) >> shift;
        return intNode(s);
    }

    Result<Node> floatNode(int bytes) {
        NEXO_TRY(v, uint(bytes));
        Node n;
        if (bytes == 4) {
            const auto bits = static_cast<std::uint32_t>(v);
            float f;
            std::memcpy(&f, &bits, 4);
            n.kind = Kind::Float32;
            n.number = f;
        } else {
            double d;
            std::memcpy(&d, &v, 8);
            n.kind = Kind::Float64;
            n.number = d;
        }
        return n;
    }

    Result<Node> text(Kind kind, std::size_t n) {
        // Compares with what is left instead of adding n to the position, so a huge announced
        // length cannot overflow the test.
        if (left() < n)
            return truncated();
        Node node;
        node.kind = kind;
        node.text.assign(m_bytes.substr(m_pos, n));
        m_pos += n;
        // Binary may hold any bytes; only strings are checked, and map keys that are strings pass
        // through here too.
        if (kind == Kind::String && !isUtf8(node.text))
            return makeError(ErrorCode::BadMessage, "a string is not valid UTF-8");
        return node;
    }

    Result<Node> sized(Kind kind, int lengthBytes) {
        NEXO_TRY(n, uint(lengthBytes));
        return text(kind, static_cast<std::size_t>(n));
    }

    // No message uses extension types; refusing them also spares us their lengths.
    static Result<Node> extension(std::size_t) {
        return makeError(ErrorCode::BadFrame, "MessagePack extensions are not used");
    }

    Result<Node> sizedContainer(Kind kind, int lengthBytes, std::size_t depth) {
        NEXO_TRY(n, uint(lengthBytes));
        return container(kind, static_cast<std::size_t>(n), depth);
    }

    Result<Node> container(Kind kind, std::size_t n, std::size_t depth) {
        // The outermost value has depth 0 and only containers count: with maxDepth 4, four nested
        // arrays pass and a fifth is refused.
        if (depth + 1 > m_limits.maxDepth)
            return makeError(ErrorCode::TooLarge, "nesting too deep");
        // For a map this limits pairs, so 256 allows 512 items. Testing before the doubling below
        // keeps a large 32-bit count from getting that far.
        if (n > m_limits.maxContainerItems)
            return makeError(ErrorCode::TooLarge, "container too large");
        const std::size_t count = kind == Kind::Map ? 2 * n : n;
        // Every item takes at least one byte: refuse counts the remaining bytes cannot hold before
        // reserving memory for them.
        if (count > left())
            return truncated();
        Node node;
        node.kind = kind;
        node.items.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            // A failed item discards the whole partly built container; no partial tree reaches the
            // caller.
            auto item = value(depth + 1);
            if (!item.ok())
                return item.error();
            node.items.push_back(std::move(item.value()));
        }
        return node;
    }

    std::string_view m_bytes;
    // Refers to the caller's own offset, which thus advances as bytes are taken.
    std::size_t& m_pos;
    const ReadLimits& m_limits;
};

} // namespace

// Bytes after the value are left alone, so calling again with the same offset reads the next
// message of a frame. At the end of the bytes it returns BadFrame, so a loop must compare the
// offset with the size first.
Result<Node> readOne(std::string_view bytes, std::size_t& offset, const ReadLimits& limits) {
    Reader reader(bytes, offset, limits);
    return reader.value(0);
}

} // namespace nexo::msgpack
