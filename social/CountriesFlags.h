#pragma once
// The countries a player can carry as a flag, and the flag picture of a code.
//
// A code names both the country and its picture: the sprite "flag/<code>" of the art catalogue
// (platform/render/Flags.h). The lookup takes either case, so the simulated opponent's lower-case
// codes and its regional flags ("gb-eng", "gb-nir", "gb-sct", "gb-wls", "kosovo") resolve too.

#include <array>
#include <string_view>

#include "platform/ui/Sprite.h"

namespace zarvello {

class CountriesFlags {
  public:
    static constexpr int countryCount = 249;
    // ISO 3166-1 alpha-2, upper case, alphabetical: the order of the flag picker.
    static const std::array<std::string_view, countryCount> countryCodes;

    // The flag picture of a code in either case; null (and a log line) when there is none.
    static platform::SpritePtr flagSprite(std::string_view code);
    // Whether a code has a flag picture, without a log line.
    static bool hasFlag(std::string_view code);
};

} // namespace zarvello
