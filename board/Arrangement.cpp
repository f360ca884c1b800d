/*
 * Joins the names in occupied slots into one string, and maps the characters '1' to '5' to the
 * indices that the colour lookup switches on.
 */
#include "board/Arrangement.h"

namespace zarvello::board {

// Slots holding "3", nothing and "1" give "31".
std::string arrangementOf(const std::vector<std::optional<std::string>>& slotItems) {
    std::string out;
    for (const auto& item : slotItems)
        if (item)
            out += *item;
    return out;
}

int cupIndexOf(char cupName) {
    return cupName >= '1' && cupName <= '5' ? cupName - '1' : -1;
}

std::optional<platform::Color> CupColors::of(char c) const {
    switch (cupIndexOf(c)) {
    case 0:
        return red;
    case 1:
        return blue;
    case 2:
        return green;
    case 3:
        return yellow;
    case 4:
        return black;
    default:
        return std::nullopt;
    }
}

} // namespace zarvello::board
