/*
 * Turns the many spellings of a country or region code into one key, and registers a thumbnail
 * sprite as "flag/" plus that key. File stems and looked-up codes both pass through
 * canonicalFlagCode, which is what makes the two sides meet on the same name. No pixels are read
 * here: each sprite gets a null picture and an art key that says where its picture comes from.
 * flagSprite looks in sprites(), so flags have to be registered in that library before it can find
 * them.
 */
#include "platform/render/Flags.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/engine/Log.h"

namespace platform {

namespace {

// `code` is compared with a key already lower-cased and with '_' turned into '-', so an entry
// written "Northern_Ireland" would never match.
struct Alias {
    const char* code;
    const char* canonical;
};
constexpr Alias aliases[] = {{"uk", "gb"},
                             {"xk", "kosovo"},
                             {"xkx", "kosovo"},
                             {"scotland", "gb-sct"},
                             {"wales", "gb-wls"},
                             {"england", "gb-eng"},
                             {"northern-ireland", "gb-nir"}};

struct PackageName {
    const char* canonical;
    const char* file;
};
// Regions that the package stores under a name of its own.
constexpr PackageName packageNames[] = {{"gb-sct", "_scotland.png"}, {"gb-wls", "_wales.png"}};

constexpr const char* drawnFlags[] = {"gb-eng", "gb-nir", "kosovo"};

} // namespace

std::string canonicalFlagCode(std::string_view code) {
    std::string key;
    for (char c : code) {
        // Whitespace is dropped anywhere in the code, so " GB_SCT " becomes "gb-sct". The unsigned
        // char casts matter because the ctype functions are undefined for negative values.
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        key += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const auto& a : aliases)
        if (key == a.code)
            return a.canonical;
    return key;
}

std::string flagSpriteName(std::string_view code) {
    return "flag/" + canonicalFlagCode(code);
}

bool isDrawnFlag(const std::string& canonicalCode) {
    return std::find(std::begin(drawnFlags), std::end(drawnFlags), canonicalCode) != std::end(drawnFlags);
}

// Works from the tables alone and expects a canonical code: "uk" would give "uk.png", not
// "gb.png". The disk is not consulted, so a name does not prove that the file exists.
std::string flagFileName(const std::string& canonicalCode) {
    if (canonicalCode.empty() || isDrawnFlag(canonicalCode))
        return {};
    for (const auto& p : packageNames)
        if (canonicalCode == p.canonical)
            return p.file;
    return canonicalCode + ".png";
}

int registerFlags(SpriteLibrary& library, const std::string& directory, std::vector<std::string>* names) {
    namespace fs = std::filesystem;
    int count = 0;
    // Runs before the directory test so that the drawn flags exist even without the package.
    for (const char* code : drawnFlags) {
        std::string name = std::string("flag/") + code;
        library.add(Sprite::make(name, flagThumbWidth, flagThumbHeight, nullptr, "svg:" + name));
        if (names)
            names->push_back(name);
        ++count;
    }
    std::error_code error;
    if (!fs::is_directory(directory, error)) {
        debugLog("flags: no flag pictures in " + directory +
                 " (install iso-flags-png-320x240); flags are not shown");
        return count;
    }
    for (const auto& entry : fs::directory_iterator(directory, error)) {
        std::string file = entry.path().filename().string();
        // At least five characters means one before ".png", which keeps stem[0] below valid. The
        // extension match is case-sensitive.
        if (file.size() < 5 || file.substr(file.size() - 4) != ".png")
            continue;
        std::string stem = file.substr(0, file.size() - 4);
        std::string code;
        for (const auto& p : packageNames)
            if (file == p.file)
                code = p.canonical;
        // Other underscore files (_olympic, _generic…) are not countries.
        if (code.empty() && stem[0] == '_')
            continue;
        if (code.empty())
            code = canonicalFlagCode(stem);
        std::string name = "flag/" + code;
        library.add(
            Sprite::make(name, flagThumbWidth, flagThumbHeight, nullptr, "flag:" + entry.path().string()));
        if (names)
            names->push_back(name);
        ++count;
    }
    return count;
}

SpritePtr flagSprite(std::string_view code) {
    std::string name = flagSpriteName(code);
    if (!sprites().contains(name)) {
        debugLog("flags: no flag for \"" + std::string(code) + "\"");
        return nullptr;
    }
    return sprites().get(name);
}

} // namespace platform
