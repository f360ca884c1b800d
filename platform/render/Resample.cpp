/*
 * Resizes an RGBA picture in two passes, first across each source row and then down the columns.
 * For each axis, taps() works out once which source samples feed each output pixel and with what
 * weight, so the pixel loops just multiply and add. Between the passes the picture is held as
 * floats, with colour multiplied by alpha; the division that undoes this comes last, after all the
 * averaging.
 */
#include "platform/render/Resample.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// For each output coordinate, the source samples that cover it, in flat arrays: output i reads
// `count[i]` samples from `first[i]` on. Weights carry `scale` (1/255 for the pass that reads alpha
// bytes, so that no division is left in the inner loop).
struct Taps {
    std::vector<int> first, count;
    std::vector<int> index;
    std::vector<float> weight;
};

// The weights of one output add up to `scale`, apart from float rounding, so a flat colour keeps
// its value. Both sizes must be above zero, which resampleRgba checks first.
Taps taps(int from, int to, float scale) {
    Taps t;
    t.first.resize(static_cast<std::size_t>(to));
    t.count.resize(static_cast<std::size_t>(to));
    float ratio = static_cast<float>(from) / static_cast<float>(to);
    auto add = [&](int s, float w) {
        t.index.push_back(s);
        t.weight.push_back(w * scale);
    };
    for (int i = 0; i < to; ++i) {
        t.first[static_cast<std::size_t>(i)] = static_cast<int>(t.index.size());
        if (ratio >= 1.0f) {
            // Area average over [i*ratio, (i+1)*ratio).
            float begin = i * ratio, end = (i + 1) * ratio;
            // Each sample weighs as much as its overlap with the interval. From 5 to 2 the ratio
            // is 2.5: output 0 takes samples 0, 1 and 2 with weights 0.4, 0.4 and 0.2, and output
            // 1 takes samples 2, 3 and 4 with 0.2, 0.4 and 0.4.
            for (int s = static_cast<int>(begin); s < from && s < end; ++s) {
                float w = std::min(end, s + 1.0f) - std::max(begin, static_cast<float>(s));
                if (w > 0)
                    add(s, w / ratio);
            }
        } else {
            // The half offsets line up pixel centres instead of left edges. From 2 to 4, output 1
            // lands at 0.25 and mixes 0.75 of sample 0 with 0.25 of sample 1. Output 0 lands at
            // -0.25, where floor gives -1 and clamping sends both weights to sample 0.
            float centre = (i + 0.5f) * ratio - 0.5f;
            int s0 = static_cast<int>(std::floor(centre));
            float f = centre - s0;
            add(std::clamp(s0, 0, from - 1), 1 - f);
            add(std::clamp(s0 + 1, 0, from - 1), f);
        }
        t.count[static_cast<std::size_t>(i)] =
            static_cast<int>(t.index.size()) - t.first[static_cast<std::size_t>(i)];
    }
    return t;
}

// Clamping comes before the rounding half, so the largest value is 255.5, which truncates to 255.
std::uint8_t toByte(float v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f);
}

} // namespace

std::vector<std::uint8_t> resampleRgba(const std::uint8_t* source, int width, int height, int stride,
                                       int newWidth, int newHeight) {
    // Negative sizes count as zero here, before they could turn into a huge allocation. With
    // unusable source data but a valid new size, the caller gets a fully transparent picture.
    std::vector<std::uint8_t> result(static_cast<std::size_t>(std::max(newWidth, 0)) *
                                     std::max(newHeight, 0) * 4);
    if (!source || width <= 0 || height <= 0 || newWidth <= 0 || newHeight <= 0)
        return result;
    Taps xTaps = taps(width, newWidth, 1.0f / 255.0f);
    Taps yTaps = taps(height, newHeight, 1.0f);
    // Horizontal pass into premultiplied floats.
    std::vector<float> rows(static_cast<std::size_t>(newWidth) * height * 4);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = source + static_cast<std::size_t>(y) * stride;
        float* out = &rows[static_cast<std::size_t>(y) * newWidth * 4];
        for (int x = 0; x < newWidth; ++x, out += 4) {
            float r = 0, g = 0, b = 0, a = 0;
            const int first = xTaps.first[static_cast<std::size_t>(x)],
                      end = first + xTaps.count[static_cast<std::size_t>(x)];
            for (int k = first; k < end; ++k) {
                const std::uint8_t* p = row + xTaps.index[static_cast<std::size_t>(k)] * 4;
                // Weighting colour by alpha keeps hidden colours out of the mix. Half opaque red
                // and half transparent black give r = 127.5 and a = 0.5, and the later division
                // restores 255.
                float w = p[3] * xTaps.weight[static_cast<std::size_t>(k)];
                r += p[0] * w;
                g += p[1] * w;
                b += p[2] * w;
                a += w;
            }
            out[0] = r, out[1] = g, out[2] = b, out[3] = a;
        }
    }
    // Vertical pass a whole row at a time, then back to straight alpha.
    std::vector<float> acc(static_cast<std::size_t>(newWidth) * 4);
    for (int y = 0; y < newHeight; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        const int first = yTaps.first[static_cast<std::size_t>(y)],
                  end = first + yTaps.count[static_cast<std::size_t>(y)];
        for (int k = first; k < end; ++k) {
            const float* in =
                &rows[static_cast<std::size_t>(yTaps.index[static_cast<std::size_t>(k)]) * newWidth * 4];
            const float w = yTaps.weight[static_cast<std::size_t>(k)];
            for (std::size_t c = 0; c < acc.size(); ++c)
                acc[c] += in[c] * w;
        }
        std::uint8_t* out = &result[static_cast<std::size_t>(y) * newWidth * 4];
        for (int x = 0; x < newWidth; ++x, out += 4) {
            const float* p = &acc[static_cast<std::size_t>(x) * 4];
            float alpha = p[3];
            // Skips a division by almost zero; the colour bytes then keep the zeros they were
            // created with.
            if (alpha > 1e-6f) {
                float inverse = 1.0f / alpha;
                out[0] = toByte(p[0] * inverse);
                out[1] = toByte(p[1] * inverse);
                out[2] = toByte(p[2] * inverse);
            }
            out[3] = toByte(std::min(alpha, 1.0f) * 255.0f);
        }
    }
    return result;
}

} // namespace platform
