/*
 * Holds the table of known settings and turns text from a TOML file, the environment or a direct
 * call into checked values. Values are kept as strings in one map, filled with the table's
 * defaults first; each later load overwrites what it names, so the order of the calls decides
 * which source wins. File and environment both end in assign, which looks the key up, checks and
 * normalizes the text, then stores it. Failures come back as a Result whose message names the
 * source, and loading stops at the first one.
 */
#include "app/Settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>

#include <toml++/toml.h>

namespace zarvello {

using platform::Error;
using platform::Result;

// Built on the first call and unchanged afterwards, so pointers and references to its entries stay
// good for the rest of the program. The defaults go into the map without passing checkSetting:
// write them already in normalized form, a plain decimal number or 1/0. The two numbers after
// Integer are the lowest and highest accepted values, both included.
const std::vector<SettingDef>& settingDefs() {
    static const std::vector<SettingDef> defs = {
        {"data.dir", "", "Folder of the preference store (default $XDG_DATA_HOME/zarvello)."},
        {"room.url", "",
         "Room service address, ws://host:port or wss://host:port. Empty: loopback, and the game "
         "starts a room service inside itself when nothing answers there.",
         SettingKind::WebSocketUrl},
        {"room.caFile", "",
         "wss:// only: a PEM file of the certificate authorities to trust instead of the system's."},
        {"room.port", "9350", "Loopback port of the room service (nexo-server listens there by default).",
         SettingKind::Integer, 1, 65535},
        {"room.appId", "zarvello-duel",
         "Room service application id, sent when connecting: only games of one id meet in rooms."},
        {"room.region", "eu",
         "Room service region, sent when connecting: only players of one region meet in rooms."},
        {"social.appId", "",
         "Social network application id: a login takes only an access token issued to it. Empty: not "
         "checked."},
        {"social.graphHost", "",
         "Base address of the social network's graph interface; empty: the offline stand-in."},
        {"geoip.url", "",
         "Geo-IP service address (any GET answering JSON with \"countryCode\"); empty: no detection."},
        {"store.url", "https://zarvello.example/store",
         "The game's store page: link of every share, target of the rate prompt."},
        {"ads.appID", "ca-app-pub-zarvello~android", "Advertising network application id (Android)."},
        {"ads.bannerID", "ca-app-pub-zarvello/banner-android", "Banner unit id (Android)."},
        {"ads.interstitialID", "ca-app-pub-zarvello/interstitial-android", "Interstitial unit id (Android)."},
        {"ads.appIDIOS", "ca-app-pub-zarvello~ios", "Advertising network application id (iOS)."},
        {"ads.bannerIDIOS", "ca-app-pub-zarvello/banner-ios", "Banner unit id (iOS)."},
        {"ads.interstitialIDIOS", "ca-app-pub-zarvello/interstitial-ios", "Interstitial unit id (iOS)."},
        {"ads.videoGameIdAndroid", "zarvello-video-android", "Video-advert network game id (Android)."},
        {"ads.videoGameIdIOS", "zarvello-video-ios", "Video-advert network game id (iOS)."},
        {"window.width", "1280", "Window width in pixels.", SettingKind::Integer, 1, 1000000},
        {"window.height", "720", "Window height in pixels.", SettingKind::Integer, 1, 1000000},
        {"window.fullscreen", "0", "1: start in fullscreen (F11 toggles).", SettingKind::Switch},
        {"window.software", "0", "1: draw with SDL's software renderer instead of the GPU's.",
         SettingKind::Switch},
        {"audio.enabled", "1", "0: no audio device (the null backend).", SettingKind::Switch},
    };
    return defs;
}

// The result points into the static table, so the caller does not own it; null means the key is
// unknown.
const SettingDef* findSetting(const std::string& key) {
    for (auto& d : settingDefs())
        if (d.key == key)
            return &d;
    return nullptr;
}

// Variables with the ZARVELLO_ prefix that are read directly rather than as settings.
// loadEnvironment refuses a prefixed name that is neither here nor derived from a setting, so a
// new one must be added here.
const std::vector<std::string>& otherVariables() {
    static const std::vector<std::string> names = {"ZARVELLO_LOG_ECHO"};
    return names;
}

// Worded to follow "must be" in the messages of checkSetting and tomlText.
std::string allowedValues(const SettingDef& def) {
    switch (def.kind) {
    case SettingKind::Integer:
        return "a whole number from " + std::to_string(def.min) + " to " + std::to_string(def.max);
    case SettingKind::Switch:
        return "1 or 0 (or true/false, yes/no, on/off)";
    case SettingKind::WebSocketUrl:
        return "empty or an address ws://host:port or wss://host:port";
    case SettingKind::Text:
        break;
    }
    return "a string";
}

namespace {
std::string lower(std::string text) {
    // The cast matters: tolower is undefined for a negative char, which a non-ASCII byte can be.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool isWebSocketUrl(const std::string& url) {
    std::string_view rest = url;
    if (rest.starts_with("ws://"))
        rest.remove_prefix(5);
    else if (rest.starts_with("wss://"))
        rest.remove_prefix(6);
    else
        return false;
    // A host is needed; nothing in the address may be a space or a control character.
    std::string_view host = rest.substr(0, rest.find_first_of(":/"));
    return !host.empty() && std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= ' '; });
}
} // namespace

// Returns the normalized text to store, not just a verdict, so readers meet one spelling per
// value: "0080" becomes "80" and "Yes" becomes "1".
Result<std::string> checkSetting(const SettingDef& def, const std::string& value) {
    auto refuse = [&] {
        return Error{def.key + " must be " + allowedValues(def) + ", not \"" + value + "\""};
    };
    switch (def.kind) {
    case SettingKind::Integer: {
        long long n = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        // from_chars skips no spaces and takes no plus sign, and it reports overflow through ec.
        // Comparing end with the end of the text refuses trailing characters, as in "80px".
        if (value.empty() || ec != std::errc() || end != value.data() + value.size() || n < def.min ||
            n > def.max)
            return refuse();
        return std::to_string(n);
    }
    case SettingKind::Switch: {
        std::string v = lower(value);
        if (v == "1" || v == "true" || v == "yes" || v == "on")
            return std::string("1");
        if (v == "0" || v == "false" || v == "no" || v == "off")
            return std::string("0");
        return refuse();
    }
    case SettingKind::WebSocketUrl:
        // Empty passes because it is a meaningful choice: it leaves the address to the game.
        if (!value.empty() && !isWebSocketUrl(value))
            return refuse();
        return value;
    case SettingKind::Text:
        break;
    }
    return value;
}

// Puts all known keys in the map, which lets set tell an unknown key by its absence.
Settings::Settings() {
    for (auto& d : settingDefs())
        m_values[d.key] = d.defaultValue;
}

// An unknown key reads as empty text, the same as a setting left empty.
std::string Settings::get(const std::string& key) const {
    auto it = m_values.find(key);
    return it == m_values.end() ? std::string() : it->second;
}

int Settings::getInt(const std::string& key, int fallback) const {
    std::string v = get(key);
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    // The fallback covers empty text and text with anything left after the number: "12x" stops at
    // the x.
    return v.empty() || *end ? fallback : static_cast<int>(n);
}

// assign stores switches as 1 or 0; the longer words serve text stored through set, and are
// matched in lower case only.
bool Settings::getBool(const std::string& key) const {
    std::string v = get(key);
    return v == "1" || v == "true" || v == "yes" || v == "on";
}

// Stores the text as given, with no check or normalizing. An unknown key adds nothing and returns
// false.
bool Settings::set(const std::string& key, const std::string& value) {
    auto it = m_values.find(key);
    if (it == m_values.end())
        return false;
    it->second = value;
    return true;
}

// The stored value changes only after both checks pass, so a refused one leaves the earlier value
// in place.
Result<void> Settings::assign(const std::string& key, const std::string& value, const std::string& source) {
    const SettingDef* def = findSetting(key);
    if (!def)
        return Error{source + ": unknown setting " + key + " (docs/settings.md lists them)"};
    auto checked = checkSetting(*def, value);
    if (!checked.ok())
        return Error{source + ": " + checked.message()};
    m_values[key] = *checked;
    return {};
}

namespace {
// A TOML value as the text a setting of this kind is checked in, or what is wrong with its type.
Result<std::string> tomlText(const SettingDef& def, const toml::node& value) {
    bool textual = def.kind == SettingKind::Text || def.kind == SettingKind::WebSocketUrl;
    // Quoted text is taken for all kinds, so port = "9350" works like port = 9350; its content is
    // judged later by assign.
    if (auto s = value.value_exact<std::string>())
        return *s;
    // Switches take integers too; a 2 gets through here and is refused by checkSetting.
    if (!textual && value.is_integer())
        return std::to_string(*value.value<long long>());
    if (def.kind == SettingKind::Switch && value.is_boolean())
        return std::string(*value.value<bool>() ? "1" : "0");
    // Strings have already returned, which leaves only dates and times for the last case.
    const char* got = value.is_integer()          ? "an integer"
                      : value.is_floating_point() ? "a floating-point number"
                      : value.is_boolean()        ? "a boolean"
                      : value.is_array()          ? "an array"
                      : value.is_table()          ? "a table"
                                                  : "a date or time";
    return Error{def.key + " must be " + (textual ? "a string in quotes" : allowedValues(def)) + ", not " +
                 got};
}
} // namespace

Result<void> Settings::loadFile(const std::string& path, bool required) {
    // A default location this user may not even look into (another user's home) holds no
    // settings of theirs: it counts as absent rather than stopping the game. A file the user
    // named must be there.
    std::error_code unreachable;
    if (path.empty() || !std::filesystem::exists(path, unreachable)) {
        // The error code stays clear for a file that is merely absent, and is set when the lookup
        // itself failed; that picks the message.
        if (required)
            return Error{path + (unreachable ? ": cannot be read (" + unreachable.message() + ")"
                                             : std::string(": no such settings file"))};
        return {};
    }
    toml::table table;
    try {
        table = toml::parse_file(path);
    } catch (const toml::parse_error& e) {
        return Error{path + ": " + std::string(e.description())};
    }
    for (auto& [section, node] : table) {
        // Keys must sit under a section: port under [room] becomes "room.port", while a bare key
        // at the top level is refused.
        auto* inner = node.as_table();
        if (!inner)
            return Error{path + ": \"" + std::string(section.str()) + "\" must be a [section]"};
        for (auto& [key, value] : *inner) {
            std::string full = std::string(section.str()) + "." + std::string(key.str());
            const SettingDef* def = findSetting(full);
            if (!def)
                return Error{path + ": unknown setting " + full};
            auto text = tomlText(*def, value);
            if (!text.ok())
                return Error{path + ": " + text.message()};
            // Range and format are checked here: 70000 for room.port passes tomlText as an integer
            // and fails now. Entries assigned before a failing one keep their new values.
            ZV_TRY(assign(full, *text, path));
        }
    }
    return {};
}

// room.caFile gives ZARVELLO_ROOM_CAFILE. Case and dots are lost, so the name cannot be turned
// back into a key; two keys that differ only in those would share one variable.
std::string Settings::variableFor(const std::string& key) {
    std::string name = "ZARVELLO_";
    for (char c : key)
        name += c == '.' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

Result<void> Settings::loadEnvironment(char** environ) {
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        if (!entry.starts_with("ZARVELLO_"))
            continue;
        // Splits at the first equals sign, so the value may contain more of them.
        auto eq = entry.find('=');
        std::string name = entry.substr(0, eq);
        std::string value = eq == std::string::npos ? std::string() : entry.substr(eq + 1);
        const SettingDef* def = nullptr;
        for (auto& d : settingDefs())
            if (variableFor(d.key) == name)
                def = &d;
        // A variable that is set but empty still counts: it clears a text setting, and is refused
        // for a number or a switch.
        if (def) {
            ZV_TRY(assign(def->key, value, "environment variable " + name));
        } else if (std::find(otherVariables().begin(), otherVariables().end(), name) ==
                   otherVariables().end()) {
            return Error{"environment variable " + name +
                         ": no such setting (docs/settings.md lists the ZARVELLO_* variables)"};
        }
    }
    return {};
}

std::string Settings::defaultConfigFile() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // An empty XDG_CONFIG_HOME counts as unset. With HOME missing too, the path starts at the
    // current folder: ./.config/zarvello/settings.toml.
    std::string base = xdg && *xdg ? xdg : std::string(home ? home : ".") + "/.config";
    return base + "/zarvello/settings.toml";
}

// Follows the same fallback steps as defaultConfigFile, but names a folder and does not create it.
std::string Settings::defaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string base = xdg && *xdg ? xdg : std::string(home ? home : ".") + "/.local/share";
    return base + "/zarvello";
}

} // namespace zarvello
