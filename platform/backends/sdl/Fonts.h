#pragma once
// The two fonts: the UI font (Quicksand Bold from fonts-quicksand, DejaVu Sans Bold as fallback)
// at any pixel size, and the colour emoji font (fonts-noto-color-emoji), which has one fixed 128 px
// strike and is scaled by the caller. SDL2_ttf has no font fallback, so text and emoji never mix in
// one render call. A missing font logs one line; its texts or emoji are then not drawn from it.

#include <map>
#include <string>

#include "platform/backends/sdl/SdlHandles.h"

namespace platform::sdl {

class Fonts {
  public:
    Fonts();
    // The UI font at a pixel size (cached per size); null when no UI font exists.
    TTF_Font* text(int pixelSize);
    // The emoji font; null when missing.
    TTF_Font* emoji();
    const std::string& textPath() const { return m_textPath; }

  private:
    std::string m_textPath, m_emojiPath;
    std::map<int, Font> m_text;
    Font m_emoji;
    bool m_emojiTried = false;
};

} // namespace platform::sdl
