// zarvello in a browser page: the settings from the page's address (?window.width=1920&...), each
// checked as a settings file's value is, and "seed=N" as --seed gives it, then the game, whose frames
// the browser drives.
#include <emscripten.h>

#include <charconv>
#include <cstdio>
#include <string>

#include "app/Game.h"
#include "app/Settings.h"

namespace {

// clang-format off
EM_JS(int, zv_page_query_size, (), { return lengthBytesUTF8(location.search || ""); });
EM_JS(void, zv_page_query_copy, (char* out, int size), { stringToUTF8(location.search || "", out, size); });
// clang-format on

std::string pageQuery() {
    int size = zv_page_query_size();
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    zv_page_query_copy(text.data(), size + 1);
    text.resize(static_cast<std::size_t>(size));
    return text;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// %XX and '+' as a form's query encodes them; a broken escape is kept as it stands.
std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

void applyPageSettings(zarvello::Settings& settings, zarvello::Launch& launch) {
    std::string query = pageQuery();
    if (!query.empty() && query[0] == '?')
        query.erase(0, 1);
    std::size_t start = 0;
    while (start < query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        std::string pair = query.substr(start, end - start);
        start = end + 1;
        std::size_t eq = pair.find('=');
        if (pair.empty() || eq == std::string::npos)
            continue;
        std::string key = unescape(pair.substr(0, eq));
        std::string value = unescape(pair.substr(eq + 1));
        // drive=1: the page's driver (window.zarvello.drive), as --drive gives it.
        if (key == "drive") {
            launch.drive = value == "1" || value == "true";
            continue;
        }
        if (key == "seed") {
            unsigned long long seed = 0;
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seed);
            if (error == std::errc() && end == value.data() + value.size())
                launch.seed = seed;
            else
                std::fprintf(stderr, "zarvello: the page's address has seed=%s, which is no number\n",
                             value.c_str());
            continue;
        }
        if (auto assigned = settings.assign(key, value, "the page's address"); !assigned.ok())
            std::fprintf(stderr, "zarvello: %s\n", assigned.message().c_str());
    }
}

} // namespace

int main() {
    zarvello::Settings settings;
    zarvello::Launch launch;
    applyPageSettings(settings, launch);
    // The game lives as long as the page: run() hands the frames to the browser and never returns.
    static zarvello::Game game(std::move(settings), std::move(launch));
    return game.run();
}
