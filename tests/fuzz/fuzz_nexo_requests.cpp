// Feeds arbitrary frames to the server's decoder. Anything decoded must encode again and decode to
// the same number of messages: a decoder that accepts what the encoder cannot reproduce is a bug.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "nexo/protocol/Codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto decoded = nexo::decodeRequests(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!decoded.ok())
        return 0;
    std::string again;
    for (const auto& request : decoded.value())
        nexo::encodeRequest(request, again);
    auto second = nexo::decodeRequests(again);
    if (!second.ok() || second->size() != decoded->size())
        std::abort();
    return 0;
}
