// The command line, kept in its own file because CLI11 is costly to compile.
#include <cstdio>
#include <iostream>
#include <limits>

#include <CLI/CLI.hpp>

#include "app/Settings.h"

// Fills launch with the run options and settings with the values that the rest of the program
// reads. CLI11 parses all the arguments first, then the settings sources are applied in a fixed
// order: the settings file, the environment, the --set pairs, and last --data-dir and --room-url.
// The first source that fails prints its message and ends the work with 2, leaving what earlier
// sources applied in place. The result is -1 when all of them were applied, otherwise an exit
// code.
extern char** environ;

namespace zarvello {

int parseCommandLine(int argc, char** argv, Settings& settings, Launch& launch) {
    CLI::App app{"Zarvello: drag the cups into the order on the card."};
    std::string dataDir, roomUrl;
    std::vector<std::string> assignments;
    unsigned long long seed = 0;
    app.add_flag("--headless", launch.headless,
                 "Run without a window (null backend unless --backend says otherwise)");
    auto* drive = app.add_flag("--drive", launch.drive,
                               "Read driver requests (JSON lines) on stdin; see docs/driver.md");
    auto* realtime = app.add_flag("--realtime", launch.realtime, "Pace driver frames to the wall clock");
    // For tests only: a player's run has no driver, so it can never take this flag, and no setting
    // or environment variable sets it.
    app.add_option("--time-scale", launch.timeScale,
                   "With --drive --realtime: run the game's clock this many times as fast as the wall clock "
                   "(1 to 100; tests)")
        ->check(CLI::Range(1.0, 100.0))
        ->needs(drive)
        ->needs(realtime);
    auto* seedOption = app.add_option("--seed", seed, "Seed of the random source");
    app.add_option("--data-dir", dataDir, "Folder of the preference store");
    app.add_option("--room-url", roomUrl, "Room service address (ws://host:port)");
    app.add_option("--backend", launch.backend, "sdl, offscreen or null")
        ->check(CLI::IsMember({"sdl", "offscreen", "null"}));
    app.add_option("--screenshot", launch.screenshot, "Headless: write a PNG of the menu to FILE and quit");
    app.add_option("--quit-on-scene", launch.quitOnScene, "Quit after the first frame of this scene");
    app.add_option("--frames", launch.frames, "Quit after this many frames")
        ->check(CLI::Range(0, std::numeric_limits<int>::max()));
    app.add_option("--config", launch.configFile,
                   "Settings file (default $XDG_CONFIG_HOME/zarvello/settings.toml)");
    app.add_option("--set", assignments, "key=value: set any setting of docs/settings.md");
    app.set_version_flag("--version", "zarvello 0.1.5");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Requests for --help and --version arrive here as well, because CLI11 reports them as
        // parse errors; exit prints the text and returns 0 for them.
        return app.exit(e);
    }

    // Each source is checked as it is applied, so a message names where a wrong value came from.
    auto failed = [](const platform::Result<void>& applied) {
        if (applied.ok())
            return false;
        std::cerr << "zarvello: " << applied.message() << "\n";
        return true;
    };
    // Must be read before the default path is filled in below, since after that a path given by
    // the user can't be told from the default.
    bool named = !launch.configFile.empty();
    if (!named)
        launch.configFile = Settings::defaultConfigFile();
    if (failed(settings.loadFile(launch.configFile, named)) || failed(settings.loadEnvironment(environ)))
        return 2;
    for (auto& a : assignments) {
        // Splits at the first equals sign, so a value may contain more of them: a.b=x=y gives the
        // key a.b and the value x=y.
        auto eq = a.find('=');
        if (eq == std::string::npos) {
            std::cerr << "zarvello: --set " << a << ": expected key=value with a key of docs/settings.md\n";
            return 2;
        }
        if (failed(settings.assign(a.substr(0, eq), a.substr(eq + 1), "--set " + a)))
            return 2;
    }
    if (!dataDir.empty() && failed(settings.assign("data.dir", dataDir, "--data-dir")))
        return 2;
    if (!roomUrl.empty() && failed(settings.assign("room.url", roomUrl, "--room-url")))
        return 2;
    // Comes after all the sources, so the default folder fills a gap and never hides a given
    // value.
    if (settings.get("data.dir").empty())
        settings.set("data.dir", Settings::defaultDataDir());
    // Tests whether the option was given, not its value, so --seed 0 counts as a seed.
    if (*seedOption)
        launch.seed = seed;
    return -1;
}

} // namespace zarvello
