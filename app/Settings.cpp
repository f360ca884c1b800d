#include "app/Settings.h"

#include <cstdlib>
#include <filesystem>

#include <toml++/toml.h>

namespace zarvello {

const std::vector<SettingDef>& settingDefs() {
    static const std::vector<SettingDef> defs = {
        {"data.dir", "", "Folder of the preference store (default $XDG_DATA_HOME/zarvello)."},
        {"room.url", "",
         "Room service address, ws://host:port or wss://host:port. Empty: loopback, and the game "
         "starts a room service inside itself when nothing answers there."},
        {"room.caFile", "",
         "wss:// only: a PEM file of the certificate authorities to trust instead of the system's."},
        {"room.port", "9350", "Loopback port of the room service (nexo-server listens there by default)."},
        {"room.appId", "zarvello-duel", "Room service application id."},
        {"room.region", "eu", "Room service region."},
        {"social.appId", "000000000000000", "Social network application id."},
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
        {"window.width", "1280", "Window width in pixels."},
        {"window.height", "720", "Window height in pixels."},
        {"window.fullscreen", "0", "1: start in fullscreen (F11 toggles)."},
        {"audio.enabled", "1", "0: no audio device (the null backend)."},
    };
    return defs;
}

Settings::Settings() {
    for (auto& d : settingDefs())
        m_values[d.key] = d.defaultValue;
}

std::string Settings::get(const std::string& key) const {
    auto it = m_values.find(key);
    return it == m_values.end() ? std::string() : it->second;
}

int Settings::getInt(const std::string& key, int fallback) const {
    std::string v = get(key);
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    return v.empty() || *end ? fallback : static_cast<int>(n);
}

bool Settings::getBool(const std::string& key) const {
    std::string v = get(key);
    return v == "1" || v == "true" || v == "yes" || v == "on";
}

bool Settings::set(const std::string& key, const std::string& value) {
    auto it = m_values.find(key);
    if (it == m_values.end())
        return false;
    it->second = value;
    return true;
}

bool Settings::loadFile(const std::string& path, std::string* error) {
    // A default location this user may not even look into (another user's home) holds no
    // settings of theirs: it counts as absent rather than stopping the game.
    std::error_code unreachable;
    if (path.empty() || !std::filesystem::exists(path, unreachable))
        return true;
    toml::table table;
    try {
        table = toml::parse_file(path);
    } catch (const toml::parse_error& e) {
        *error = path + ": " + std::string(e.description());
        return false;
    }
    for (auto& [section, node] : table) {
        auto* inner = node.as_table();
        if (!inner) {
            *error = path + ": \"" + std::string(section.str()) + "\" must be a [section]";
            return false;
        }
        for (auto& [key, value] : *inner) {
            std::string full = std::string(section.str()) + "." + std::string(key.str());
            std::string text;
            if (auto s = value.value<std::string>())
                text = *s;
            else if (auto i = value.value<long long>())
                text = std::to_string(*i);
            else if (auto b = value.value<bool>())
                text = *b ? "1" : "0";
            else {
                *error = path + ": " + full + " must be a string, an integer or a boolean";
                return false;
            }
            if (!set(full, text)) {
                *error = path + ": unknown setting " + full;
                return false;
            }
        }
    }
    return true;
}

void Settings::loadEnvironment(char** environ) {
    for (auto& d : settingDefs()) {
        std::string name = "ZARVELLO_";
        for (char c : d.key)
            name += c == '.' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (char** e = environ; e && *e; ++e) {
            std::string entry = *e;
            if (entry.compare(0, name.size() + 1, name + "=") == 0)
                m_values[d.key] = entry.substr(name.size() + 1);
        }
    }
}

std::string Settings::defaultConfigFile() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::string base = xdg && *xdg ? xdg : std::string(home ? home : ".") + "/.config";
    return base + "/zarvello/settings.toml";
}

std::string Settings::defaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string base = xdg && *xdg ? xdg : std::string(home ? home : ".") + "/.local/share";
    return base + "/zarvello";
}

} // namespace zarvello
