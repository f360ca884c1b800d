#pragma once
// Settings of the game program: built-in defaults < $XDG_CONFIG_HOME/zarvello/settings.toml <
// environment (ZARVELLO_<SECTION>_<KEY>) < command line. docs/settings.md lists every key.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Result.h"

namespace zarvello {

// What a setting accepts. Values are kept as text; integers and switches in a normal form ("1").
enum class SettingKind {
    Text,         // any string
    Integer,      // a whole number from min to max
    Switch,       // 0/1, true/false, yes/no, on/off; stored as "1" or "0"
    WebSocketUrl, // empty, or ws://host[:port][/path] or wss://…
};

struct SettingDef {
    std::string key;          // "room.url"
    std::string defaultValue; // as text
    std::string description;
    SettingKind kind = SettingKind::Text;
    long long min = 0, max = 0; // Integer only
};

// Every setting the game knows, with its default.
const std::vector<SettingDef>& settingDefs();
const SettingDef* findSetting(const std::string& key);
// What a setting accepts, as a message says it ("a whole number from 1 to 65535").
std::string allowedValues(const SettingDef& def);
// The value in its stored form, or an error saying what is allowed.
platform::Result<std::string> checkSetting(const SettingDef& def, const std::string& value);
// Environment variables the program reads besides the settings (ZARVELLO_LOG_ECHO).
const std::vector<std::string>& otherVariables();

class Settings {
  public:
    Settings(); // the built-in defaults

    std::string get(const std::string& key) const;
    int getInt(const std::string& key, int fallback = 0) const;
    bool getBool(const std::string& key) const;
    // Stores the value unchecked; returns false (and leaves the value) for an unknown key.
    bool set(const std::string& key, const std::string& value);
    // Checks and stores a value from a source ("--set room.port=1", a file's path, a variable); the
    // error names the key, the source and what is allowed, and the value is left as it was.
    platform::Result<void> assign(const std::string& key, const std::string& value,
                                  const std::string& source);

    // Reads a settings.toml. A missing file is fine unless required (a file named by --config); a
    // broken file, an unknown key or a wrong value is an error naming the file and the key.
    platform::Result<void> loadFile(const std::string& path, bool required = false);
    // Applies ZARVELLO_* variables from the given environment (names like ZARVELLO_ROOM_URL); a
    // ZARVELLO_* variable that is no setting, or a wrong value, is an error naming the variable.
    platform::Result<void> loadEnvironment(char** environ);
    // The variable that carries a key ("room.url" -> "ZARVELLO_ROOM_URL").
    static std::string variableFor(const std::string& key);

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
    double timeScale =
        1; // --time-scale S (only with --drive --realtime): the game's clock S times the wall's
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
