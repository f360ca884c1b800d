#pragma once
// Picture cards: a card's picture is drawn from its id, five cups in the id's order, side by side
// for a horizontal card or stacked (top to bottom) for a vertical one. Pure: no drawing library.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// A card id is a permutation of "12345" (cup "1" … cup "5").
bool isCardId(std::string_view id);

// The sprite name of a card's picture: "card/<id>/h" or "card/<id>/v".
std::string cardSpriteName(const std::string& id, bool vertical);
// The inverse; false when the name is not a card sprite name.
bool parseCardSpriteName(std::string_view name, std::string& id, bool& vertical);

// The first `count` cards of the game's deck as (id, isVertical): every permutation of "12345" in a
// fixed shuffled order, orientations mixed so that both kinds appear among the first 20. There are
// 120 ids; past 120 the ids repeat in the other orientation (240 distinct cards at most).
std::vector<std::pair<std::string, bool>> defaultDeck(int count);

// Reference-canvas size of a card picture (pixels).
inline constexpr int cardLongSide = 400;
inline constexpr int cardShortSide = 112;

} // namespace platform
