#include "platform/render/Resample.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

struct Tap {
    int index;
    float weight;
};

// For each output coordinate, the source samples that cover it.
std::vector<std::vector<Tap>> taps(int from, int to) {
    std::vector<std::vector<Tap>> out(static_cast<std::size_t>(to));
    float ratio = static_cast<float>(from) / static_cast<float>(to);
    for (int i = 0; i < to; ++i) {
        auto& t = out[static_cast<std::size_t>(i)];
        if (ratio >= 1.0f) {
            // Area average over [i*ratio, (i+1)*ratio).
            float begin = i * ratio, end = (i + 1) * ratio;
            for (int s = static_cast<int>(begin); s < from && s < end; ++s) {
                float w = std::min(end, s + 1.0f) - std::max(begin, static_cast<float>(s));
                if (w > 0)
                    t.push_back({s, w / ratio});
            }
        } else {
            float centre = (i + 0.5f) * ratio - 0.5f;
            int s0 = static_cast<int>(std::floor(centre));
            float f = centre - s0;
            t.push_back({std::clamp(s0, 0, from - 1), 1 - f});
            t.push_back({std::clamp(s0 + 1, 0, from - 1), f});
        }
    }
    return out;
}

} // namespace

std::vector<std::uint8_t> resampleRgba(const std::uint8_t* source, int width, int height, int stride,
                                       int newWidth, int newHeight) {
    std::vector<std::uint8_t> result(static_cast<std::size_t>(std::max(newWidth, 0)) *
                                     std::max(newHeight, 0) * 4);
    if (!source || width <= 0 || height <= 0 || newWidth <= 0 || newHeight <= 0)
        return result;
    auto xTaps = taps(width, newWidth);
    auto yTaps = taps(height, newHeight);
    // Horizontal pass into premultiplied floats.
    std::vector<float> rows(static_cast<std::size_t>(newWidth) * height * 4);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = source + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < newWidth; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (const Tap& t : xTaps[static_cast<std::size_t>(x)]) {
                const std::uint8_t* p = row + t.index * 4;
                float a = p[3] / 255.0f * t.weight;
                acc[0] += p[0] * a;
                acc[1] += p[1] * a;
                acc[2] += p[2] * a;
                acc[3] += a;
            }
            std::copy(acc, acc + 4, rows.begin() + (static_cast<std::size_t>(y) * newWidth + x) * 4);
        }
    }
    // Vertical pass, then back to straight alpha.
    for (int y = 0; y < newHeight; ++y)
        for (int x = 0; x < newWidth; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (const Tap& t : yTaps[static_cast<std::size_t>(y)]) {
                const float* p = &rows[(static_cast<std::size_t>(t.index) * newWidth + x) * 4];
                for (int c = 0; c < 4; ++c)
                    acc[c] += p[c] * t.weight;
            }
            std::uint8_t* out = &result[(static_cast<std::size_t>(y) * newWidth + x) * 4];
            float alpha = acc[3];
            for (int c = 0; c < 3; ++c)
                if (alpha > 1e-6f)
                    out[c] = static_cast<std::uint8_t>(std::lround(std::clamp(acc[c] / alpha, 0.0f, 255.0f)));
            out[3] = static_cast<std::uint8_t>(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255.0f));
        }
    return result;
}

} // namespace platform
