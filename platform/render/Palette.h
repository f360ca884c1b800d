#pragma once
// The one palette of the game's look (docs/look.md shows it). Art generators and scene builders
// take their colours from here so that every screen reads as one style.

#include <cstdint>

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

} // namespace platform::palette
