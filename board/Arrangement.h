#pragma once
// The arrangement string: the names of the cups lying in a row or column of slots, in slot order,
// empty slots skipped (no gap marker, so a partly filled row gives a shorter string). A card is
// solved when this string equals its id.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

namespace zarvello::board {

// One entry per slot: the name of the cup it holds, or nothing.
std::string arrangementOf(const std::vector<std::optional<std::string>>& slotItems);

// Index 0…4 of the cup named by a character '1'…'5'; -1 for anything else.
int cupIndexOf(char cupName);

// The colours of cups "1"…"5" as a board holds them (red, blue, green, yellow, black).
struct CupColors {
    platform::Color red, blue, green, yellow, black;
    // The colour of the cup named by c, or nothing for a character that names no cup.
    std::optional<platform::Color> of(char c) const;
};

} // namespace zarvello::board
