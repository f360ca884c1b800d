/*
 * Settles both font paths once in the constructor and opens the fonts when they are first asked
 * for. UI fonts are kept per pixel size, the emoji font once, and a failed open is remembered as
 * null. Callers borrow the pointers, which the Fonts object owns.
 */
#include "platform/backends/sdl/Fonts.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/engine/Log.h"

namespace platform::sdl {

namespace {

// Passing an error_code makes exists() report an unreadable path as absent instead of throwing.
std::string firstExisting(std::initializer_list<const char*> paths) {
    std::error_code error;
    for (const char* p : paths)
        if (p && *p && std::filesystem::exists(p, error))
            return p;
    return {};
}

} // namespace

Fonts::Fonts() {
    // ZV_UI_FONT / ZV_EMOJI_FONT override the packaged fonts (tests point them at nothing to check
    // the fallbacks).
    const char* uiOverride = std::getenv("ZV_UI_FONT");
    const char* emojiOverride = std::getenv("ZV_EMOJI_FONT");
    // An override that names no existing file leaves the path empty; the packaged fonts are not
    // tried after it.
    m_textPath = uiOverride ? firstExisting({uiOverride})
                            : firstExisting({"/usr/share/fonts/truetype/quicksand/Quicksand-Bold.ttf",
                                             "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                             "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
    m_emojiPath = emojiOverride ? firstExisting({emojiOverride})
                                : firstExisting({"/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"});
    if (m_textPath.empty())
        debugLog(
            "render: no UI font found (install fonts-quicksand or fonts-dejavu-core); texts are not drawn");
    if (m_emojiPath.empty())
        debugLog("render: no colour emoji font found (install fonts-noto-color-emoji); drawn faces are used "
                 "instead");
}

TTF_Font* Fonts::text(int pixelSize) {
    if (m_textPath.empty())
        return nullptr;
    // Clamping comes before the lookup, so sizes 2 and 4 share one cache entry.
    pixelSize = std::clamp(pixelSize, 4, 512);
    auto it = m_text.find(pixelSize);
    if (it != m_text.end())
        return it->second.get();
    Font font(TTF_OpenFont(m_textPath.c_str(), pixelSize));
    if (!font)
        debugLog("render: cannot open " + m_textPath + ": " + TTF_GetError());
    else
        TTF_SetFontHinting(font.get(), TTF_HINTING_LIGHT);
    // A failed open is stored too, so it is logged once per size rather than on every call.
    return m_text.emplace(pixelSize, std::move(font)).first->second.get();
}

TTF_Font* Fonts::emoji() {
    if (!m_emojiTried && !m_emojiPath.empty()) {
        // Set before opening, so a font that cannot be opened is not tried again.
        m_emojiTried = true;
        // 109 points selects the font's only bitmap strike (128 px glyphs).
        m_emoji.reset(TTF_OpenFont(m_emojiPath.c_str(), 109));
        if (!m_emoji)
            debugLog("render: cannot open " + m_emojiPath + ": " + TTF_GetError() +
                     "; drawn faces are used instead");
    }
    return m_emoji.get();
}

} // namespace platform::sdl
