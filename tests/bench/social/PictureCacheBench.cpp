// The social picture cache's own work: what the start-up step adds when a picture is cached
// (Base64 text → JPEG bytes → RGBA sprite) and what each new picture costs to store (sprite → JPEG
// at quality 75 → Base64). The picture is the offline stand-in's 256x256 drawing.
#include <benchmark/benchmark.h>

#include "platform/codec/Base64.h"
#include "platform/codec/SdlImageCodec.h"
#include "platform/social/OfflineSocialSdk.h"

namespace {

const platform::SdlImageCodec codec;
const platform::SpritePtr picture = platform::OfflineSocialSdk::generatedPicture("1234567890");

std::string cachedText() {
    auto jpeg = codec.encodeJpeg(*picture, 75);
    return jpeg ? platform::encodeBase64(*jpeg) : std::string();
}

void BM_ReadCachedPicture(benchmark::State& state) {
    const std::string text = cachedText();
    for (auto _ : state) {
        auto bytes = platform::decodeBase64(text);
        auto sprite = codec.decode(*bytes, "FBProfilePic");
        benchmark::DoNotOptimize(sprite);
    }
    state.counters["cachedBytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadCachedPicture)->Unit(benchmark::kMicrosecond);

void BM_WriteCachedPicture(benchmark::State& state) {
    for (auto _ : state) {
        auto jpeg = codec.encodeJpeg(*picture, 75);
        std::string text = platform::encodeBase64(*jpeg);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_WriteCachedPicture)->Unit(benchmark::kMicrosecond);

} // namespace
