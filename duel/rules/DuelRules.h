#pragma once
// The duel's rule set for the room service, as the build wrote it (duel/rules/GenerateDuelRules.cpp):
// the game's deck and stake table, then duel/rules/duel.lua. The same text is the file nexo-server
// loads (build/<tree>/data/rules/duel.lua).

#include <string_view>

namespace zarvello::duel {

// The name rooms ask for ("rules": "duel").
inline constexpr std::string_view rulesName = "duel";
std::string_view rulesSource();

} // namespace zarvello::duel
