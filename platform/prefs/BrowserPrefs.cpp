/*
 * Carries the profile text between the page's JavaScript state and a SnapshotPrefs: opening reads
 * what the page already holds, and later writes go back through the callback handed to the store.
 */
#include "platform/prefs/BrowserPrefs.h"

#include <emscripten.h>

#include <string>

// The page's side is Module.zvPrefs, set up by BrowserPrefs.pre.js before main().
// clang-format off
EM_JS(int, zv_prefs_text_size, (int which), {
    var state = Module.zvPrefs;
    var text = !state ? "the page was started without its store" : which === 0 ? state.unavailable : state.text;
    return typeof text === "string" ? lengthBytesUTF8(text) : -1;
});
EM_JS(void, zv_prefs_copy_text, (int which, char* out, int size), {
    var state = Module.zvPrefs;
    var text = !state ? "the page was started without its store" : which === 0 ? state.unavailable : state.text;
    stringToUTF8(text, out, size);
});
EM_JS(int, zv_prefs_write, (const char* text), {
    return Module.zvPrefsWrite(UTF8ToString(text)) ? 1 : 0;
});
// clang-format on

namespace platform {

namespace {

enum Which { unavailableText = 0, storedText = 1 };

std::optional<std::string> pageText(Which which) {
    int size = zv_prefs_text_size(which);
    // A negative size means the page holds no string, which stays distinct from an empty one (size
    // 0).
    if (size < 0)
        return std::nullopt;
    // stringToUTF8 counts its closing zero in the size it is given: 5 bytes of text need 6, or the
    // last character would be cut.
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    zv_prefs_copy_text(which, text.data(), size + 1);
    text.resize(static_cast<std::size_t>(size));
    return text;
}

} // namespace

std::unique_ptr<SnapshotPrefs> openBrowserPrefs() {
    std::string unavailable = pageText(unavailableText).value_or("");
    // Without the page's state both selectors return the same message, so checking the reason
    // first keeps that message from being read as a profile.
    std::optional<std::string> stored = unavailable.empty() ? pageText(storedText) : std::nullopt;
    return std::make_unique<SnapshotPrefs>(
        std::move(stored), [](const std::string& text) { return zv_prefs_write(text.c_str()) != 0; },
        std::move(unavailable));
}

} // namespace platform
