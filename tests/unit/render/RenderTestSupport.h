#pragma once
// Shared helpers of the render tests: a captured log, pixel reads and colour classification.

#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>

#include "platform/engine/Log.h"
#include "platform/render/Palette.h"

namespace rendertest {

struct CapturedLog {
    platform::Log log;
    CapturedLog() { platform::setLog(&log); }
    ~CapturedLog() { platform::setLog(nullptr); }
};

inline std::array<int, 4> pixel(const SDL_Surface* s, int x, int y) {
    const auto* p = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch + x * 4;
    return {p[0], p[1], p[2], p[3]}; // RGBA32
}

// The cup ("1"…"5") whose palette colour is nearest, or '?' when nothing is close.
inline char nearestCup(std::array<int, 4> rgba) {
    char best = '?';
    long bestDistance = 60L * 60 * 3;
    for (int i = 0; i < 5; ++i) {
        std::uint32_t c = platform::palette::cupColors[i];
        long dr = rgba[0] - int((c >> 16) & 0xff), dg = rgba[1] - int((c >> 8) & 0xff),
             db = rgba[2] - int(c & 0xff);
        long d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<char>('1' + i);
        }
    }
    return best;
}

} // namespace rendertest
