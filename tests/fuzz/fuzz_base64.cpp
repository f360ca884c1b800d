// Feeds arbitrary text to the Base64 decoder (the profile's cached picture is stored as Base64 and
// may be damaged). Whatever decodes must survive a round trip, and arbitrary bytes encoded must
// decode to themselves.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/codec/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto decoded = platform::decodeBase64(text);
    if (decoded.ok()) {
        if (decoded->size() !=
            size / 4 * 3 - (size && text[size - 1] == '=') - (size > 1 && text[size - 2] == '='))
            std::abort();
        auto again = platform::decodeBase64(platform::encodeBase64(*decoded));
        if (!again.ok() || *again != *decoded)
            std::abort();
    } else if (decoded.error().message.empty()) {
        std::abort();
    }
    auto raw = platform::decodeBase64(platform::encodeBase64({data, size}));
    if (!raw.ok() || raw->size() != size || !std::equal(raw->begin(), raw->end(), data))
        std::abort();
    return 0;
}
