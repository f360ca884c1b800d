#pragma once
// Country flags by code. Pictures come from Debian's iso-flags-png-320x240 package and are scaled
// once to thumbnails by the renderer; the few regions the package lacks (England, Northern Ireland,
// Kosovo) are drawn in code. Lookup is case-insensitive: "FR", "fr", "GB-SCT", "gb-wls", "kosovo".

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Sprite.h"

namespace platform {

inline constexpr const char* defaultFlagDirectory = "/usr/share/iso-flags-png-320x240";
inline constexpr int flagThumbWidth = 128;
inline constexpr int flagThumbHeight = 96;

// The canonical key of a flag code: lower case, '_' read as '-', aliases folded ("uk" → "gb",
// "xk" → "kosovo"). Empty for an empty code.
std::string canonicalFlagCode(std::string_view code);
// "flag/<canonical code>".
std::string flagSpriteName(std::string_view code);
// The package file for a canonical code ("fr.png", "gb-sct" → "_scotland.png"); empty for the
// regions drawn in code.
std::string flagFileName(const std::string& canonicalCode);
// Whether a canonical code is drawn in code instead of read from the package.
bool isDrawnFlag(const std::string& canonicalCode);

// Registers "flag/<code>" for every picture found in `directory` and for the drawn regions.
// Sprites carry an art key ("flag:<path>" or "svg:flag/<code>") and the thumbnail size; a missing
// directory registers only the drawn flags and logs a line. Returns how many were registered;
// `names`, when given, receives each name.
int registerFlags(SpriteLibrary& library, const std::string& directory = defaultFlagDirectory,
                  std::vector<std::string>* names = nullptr);

// The flag sprite for a code from sprites(); null (and a log line) when there is none.
SpritePtr flagSprite(std::string_view code);

} // namespace platform
