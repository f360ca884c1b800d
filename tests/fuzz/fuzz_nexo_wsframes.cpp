// Feeds arbitrary bytes to the server's WebSocket frame reader, split at points the input picks,
// the way a socket hands out whatever has arrived. The reader must never hold more than one
// message's worth of bytes past what it was given, must stop after a protocol error, and the same
// bytes fed in other pieces must give the same events.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nexo/protocol/WebSocketFrames.h"

namespace {

constexpr std::size_t maxMessage = 512;

std::vector<std::string> readAll(const std::uint8_t* data, std::size_t size, std::size_t step) {
    nexo::ws::FrameReader reader(maxMessage);
    std::vector<std::string> seen;
    bool failed = false;
    for (std::size_t at = 0; at < size; at += step) {
        const std::size_t n = std::min(step, size - at);
        std::memcpy(reader.writable(n), data + at, n);
        reader.commit(n);
        while (auto e = reader.next()) {
            if (failed)
                std::abort(); // nothing may follow a protocol error
            failed = e->kind == nexo::ws::Incoming::Kind::ProtocolError;
            if (e->kind == nexo::ws::Incoming::Kind::Binary && e->payload.size() > maxMessage)
                std::abort();
            seen.push_back(std::to_string(static_cast<int>(e->kind)) + ":" + std::string(e->payload));
        }
        // Whole frames are at most a header, a control frame or one message long.
        if (reader.buffered() > maxMessage + 14 + 131 + n)
            std::abort();
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::size_t step = 1 + data[0] % 17;
    const auto whole = readAll(data + 1, size - 1, size);
    const auto pieces = readAll(data + 1, size - 1, step);
    if (whole != pieces)
        std::abort();
    return 0;
}
