#pragma once
// The one palette of the game's look (docs/look.md shows it). Art generators and scene builders
// take their colours from here so that every screen reads as one style.

#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/engine/Math.h"

namespace platform::palette {

// Backgrounds and surfaces.
inline constexpr std::uint32_t night = 0x1B2140; // letterbox bars, deepest background
inline constexpr std::uint32_t sky = 0x2E3A78;   // scene background
inline constexpr std::uint32_t skyLight = 0x4657A8;
inline constexpr std::uint32_t panel = 0xFFF7E8; // panels: warm paper
inline constexpr std::uint32_t panelEdge = 0xE2C99A;
inline constexpr std::uint32_t felt = 0x2F7D5B; // the table the slots sit on
inline constexpr std::uint32_t ink = 0x3A2E2A;  // text on panels
// Actions.
inline constexpr std::uint32_t primary = 0x3FBF5A; // main buttons (go, play)
inline constexpr std::uint32_t primaryDark = 0x23853A;
inline constexpr std::uint32_t secondary = 0x3C8DEB; // secondary buttons
inline constexpr std::uint32_t secondaryDark = 0x2460AE;
inline constexpr std::uint32_t danger = 0xE5534B;
inline constexpr std::uint32_t dangerDark = 0xA8302B;
// The one look of a button that cannot be pressed (a spent power-up, the end of a strip, a level
// that is not open yet): a grey face with ink text, whatever its colour when pressable.
inline constexpr std::uint32_t disabled = 0xC9CDD6;
inline constexpr std::uint32_t disabledDark = 0x9499A6;
// Rewards.
inline constexpr std::uint32_t gold = 0xFFC933;
inline constexpr std::uint32_t goldDark = 0xC98A12;
inline constexpr std::uint32_t gem = 0x38D6E8;
inline constexpr std::uint32_t gemDark = 0x1A86B8;
// The five cups "1"…"5".
inline constexpr std::uint32_t cupColors[5] = {0xE23B3B, 0x2F6FE0, 0x2EA44F, 0xF5C518, 0x2B2B33};
inline constexpr std::uint32_t cupDark[5] = {0x9E1F22, 0x1B4296, 0x1A6E33, 0xB88D06, 0x0E0E12};
inline constexpr std::uint32_t cupLight[5] = {0xFF8A80, 0x82AEFF, 0x7DDB94, 0xFFE57A, 0x6D6D7A};

inline Color color(std::uint32_t hex, float alpha = 1.0f) {
    return Color::rgb(hex, alpha);
}

// The face colour of a button picture ("button", "buttonBlue", …), or 0 for other pictures.
inline constexpr std::uint32_t buttonFace(std::string_view sprite) {
    if (sprite == "button")
        return primary;
    if (sprite == "buttonBlue")
        return secondary;
    if (sprite == "buttonRed")
        return danger;
    if (sprite == "buttonGold")
        return gold;
    if (sprite == "buttonOff")
        return disabled;
    return 0;
}

// Relative luminance of an sRGB colour (WCAG 2).
inline double luminance(std::uint32_t hex) {
    auto channel = [](std::uint32_t v) {
        double c = static_cast<double>(v & 0xff) / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(hex >> 16) + 0.7152 * channel(hex >> 8) + 0.0722 * channel(hex);
}

// The WCAG contrast ratio of two colours, 1 to 21. Text needs 4.5, large bold text 3.
inline double contrastRatio(std::uint32_t a, std::uint32_t b) {
    double la = luminance(a), lb = luminance(b);
    return (std::fmax(la, lb) + 0.05) / (std::fmin(la, lb) + 0.05);
}

// 0xRRGGBB of a colour (alpha dropped).
inline std::uint32_t hexOf(Color c) {
    auto byte = [](float v) {
        return static_cast<std::uint32_t>(std::lround(std::fmin(std::fmax(v, 0.f), 1.f) * 255));
    };
    return byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

} // namespace platform::palette
