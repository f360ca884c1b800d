// Feeds arbitrary frames to the client's decoder, with the same re-encoding check.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "nexo/protocol/Codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto decoded = nexo::decodeEvents(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!decoded.ok())
        return 0;
    std::string again;
    for (const auto& event : decoded.value())
        nexo::encodeEvent(event, again);
    auto second = nexo::decodeEvents(again);
    if (!second.ok() || second->size() != decoded->size())
        std::abort();
    return 0;
}
