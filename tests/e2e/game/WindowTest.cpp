// The real program in a window under Xvfb: splash, then menu, then a clean exit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "DriverProcess.h"

namespace fs = std::filesystem;

TEST(Window, OpensShowsTheMenuAndQuitsCleanly) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is not installed (scripts/deps installs xvfb)";
    char pattern[] = "/tmp/zarvello-window-XXXXXX";
    fs::path data = mkdtemp(pattern);
    // The window's own environment: a real x11 display, no forced offscreen driver.
    // Under the sanitizer build, the X11, GL and D-Bus libraries that a real window loads keep a
    // few allocations to the end of the process; they are not ours, so leak checking is off here.
    std::string command = "env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 "
                          "xvfb-run -a -s '-screen 0 1920x1080x24' " +
                          test::zarvelloBinary() + " --quit-on-scene MenuScene --data-dir " + data.string() +
                          " > " + (data / "out.txt").string() + " 2>&1";
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), 0) << command;
    // The profile was written, so the splash ran its start-up before the menu came.
    EXPECT_TRUE(fs::exists(data / "prefs.db"));
    fs::remove_all(data);
}
