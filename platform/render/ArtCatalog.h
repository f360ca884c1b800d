#pragma once
// Every picture the game draws, registered by name in a SpriteLibrary so that scene builders just
// name them ("cup3", "card/31524/h", "coin", "avatar/opponent/7", "flag/fr"). Registration is pure:
// each sprite carries its reference size and an art key that a renderer turns into pixels on first
// use (and caches); with the null backend nothing is ever rasterised, so tests stay fast.
//
// Art keys: "svg:<name>" (ArtSvg.h), "flag:<png path>", "emoji:<utf-8>|svg:<fallback name>".

#include <string>
#include <vector>

#include "platform/ui/Sprite.h"

namespace platform {

struct ArtCatalogDef {
    int deckSize = 60; // cards of defaultDeck() registered by name
    std::string flagDirectory = "/usr/share/iso-flags-png-320x240";
    bool withFlags = true;
};

inline constexpr int playerAvatarCount = 6;
inline constexpr int opponentAvatarCount = 28; // 0…13 men, 14…27 women
inline constexpr int emoteCount = 12;

// Registers the whole catalogue (cups, slot, cards of the deck in both orientations, rewards,
// widgets, avatars, emotes, flags). Returns the number of names registered; `names`, when given,
// receives each name (benchmarks and tools walk the whole catalogue with it).
int registerArt(SpriteLibrary& library, const ArtCatalogDef& def = {},
                std::vector<std::string>* names = nullptr);

// Registers one card's picture by name if missing (cards outside the registered deck).
SpritePtr cardSprite(SpriteLibrary& library, const std::string& id, bool vertical);

std::string playerAvatarName(int index);   // "avatar/player/<i>"
std::string opponentAvatarName(int index); // "avatar/opponent/<i>"
std::string emoteName(int index);          // "emote/<i>"

// The emoji shown for each (UTF-8), in index order.
const std::vector<std::string>& playerAvatarEmoji();
const std::vector<std::string>& opponentAvatarEmoji();
const std::vector<std::string>& emoteEmoji();

} // namespace platform
