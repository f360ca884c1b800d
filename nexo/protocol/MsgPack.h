#pragma once
// A strict MessagePack subset: a writer that appends to a byte string, and a reader that turns
// one frame into a small tree with bounded depth and size. Unlike a general JSON-style decoder it
// keeps float32 and float64 apart, which the property rules need (only float32 is a valid value).
//
// Thread safety: the functions are reentrant; a Node tree belongs to its caller.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nexo/protocol/Result.h"

namespace nexo::msgpack {

// ---- writer ---------------------------------------------------------------------------------
class Writer {
  public:
    explicit Writer(std::string& out) : m_out(out) {}
    void nil() { byte(0xc0); }
    void boolean(bool v) { byte(v ? 0xc3 : 0xc2); }
    void integer(std::int64_t v);
    void float32(float v);
    void float64(double v);
    void string(std::string_view s);
    void arrayHeader(std::size_t n);
    void mapHeader(std::size_t n);

  private:
    void byte(std::uint8_t b) { m_out.push_back(static_cast<char>(b)); }
    void be(std::uint64_t v, int bytes);
    std::string& m_out;
};

// ---- reader ---------------------------------------------------------------------------------
enum class Kind { Nil, Bool, Int, Float32, Float64, String, Binary, Array, Map, Extension };

struct Node {
    Kind kind = Kind::Nil;
    bool boolean = false;
    bool isUnsignedBig = false; // an unsigned value above INT64_MAX; `integer` is then meaningless
    std::int64_t integer = 0;
    double number = 0;       // Float32 and Float64 (Float32 is exact in a double)
    std::string text;        // String and Binary
    std::vector<Node> items; // Array items, or Map keys and values interleaved (k0 v0 k1 v1 ...)

    std::size_t mapSize() const { return items.size() / 2; }
    const Node* find(std::string_view key) const; // Map lookup by string key
};

struct ReadLimits {
    std::size_t maxDepth = 4;
    std::size_t maxContainerItems = 256;
};

// Reads one value starting at `offset` and advances it. Errors: BadFrame for truncated or
// malformed bytes, TooLarge for limits, BadMessage for a string that is not valid UTF-8.
Result<Node> readOne(std::string_view bytes, std::size_t& offset, const ReadLimits& limits);

} // namespace nexo::msgpack
