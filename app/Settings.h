#pragma once
// Settings of the game program: built-in defaults < $XDG_CONFIG_HOME/zarvello/settings.toml <
// environment (ZARVELLO_<SECTION>_<KEY>) < command line. docs/settings.md lists every key.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zarvello {

struct SettingDef {
    std::string key;          // "room.url"
    std::string defaultValue; // as text
    std::string description;
};

// Every setting the game knows, with its default.
const std::vector<SettingDef>& settingDefs();

class Settings {
  public:
    Settings(); // the built-in defaults

    std::string get(const std::string& key) const;
    int getInt(const std::string& key, int fallback = 0) const;
    bool getBool(const std::string& key) const;
    // Returns false (and leaves the value) for an unknown key.
    bool set(const std::string& key, const std::string& value);

    // Reads a settings.toml; a missing file is fine, a broken one is reported in *error.
    bool loadFile(const std::string& path, std::string* error);
    // Applies ZARVELLO_* variables from the given environment (names like ZARVELLO_ROOM_URL).
    void loadEnvironment(char** environ);

    // Where settings.toml and the preference store live by default.
    static std::string defaultConfigFile();
    static std::string defaultDataDir();

    const std::map<std::string, std::string>& values() const { return m_values; }

  private:
    std::map<std::string, std::string> m_values;
};

// What the command line asks the program to do (besides settings).
struct Launch {
    bool headless = false;
    bool drive = false;
    bool realtime = false;
    std::optional<unsigned long long> seed;
    std::string backend;     // "", "sdl", "offscreen", "null"
    std::string screenshot;  // --screenshot FILE (headless: after the menu appears)
    std::string quitOnScene; // --quit-on-scene NAME (benchmarks: quit after its first frame)
    int frames = 0;          // --frames N: quit after N frames (0 = run until quit)
    std::string configFile;
};

// Parses argv into settings and launch options. Returns an exit code >= 0 when the program should
// stop at once (help, version, a bad argument: the message is already printed), else -1.
int parseCommandLine(int argc, char** argv, Settings& settings, Launch& launch);

} // namespace zarvello
