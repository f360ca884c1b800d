// The real program in a window under Xvfb: splash, then menu, then a clean exit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

namespace {
std::string readFile(const fs::path& path) {
    std::string text, line;
    for (std::ifstream in(path); std::getline(in, line);)
        text += line + "\n";
    return text;
}
} // namespace

// A window far larger than the screen opens, shrunk to the display's usable area, instead of
// failing over to an invisible headless run; and SIGTERM ends it like closing the window (exit 0).
TEST(Window, AnOversizedWindowFitsTheDisplayAndSigtermEndsItCleanly) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is not installed (scripts/deps installs xvfb)";
    char pattern[] = "/tmp/zarvello-window-XXXXXX";
    fs::path data = mkdtemp(pattern);
    fs::path out = data / "out.txt";
    std::string binary = test::zarvelloBinary();
    // xvfb-run's own command line names the binary too; the pattern matches only the game's.
    std::string game = "'^" + binary + " --data-dir " + data.string() + "'";
    std::string command = "env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 "
                          "ZARVELLO_LOG_ECHO=1 xvfb-run -a -s '-screen 0 1920x1080x24' " +
                          binary + " --data-dir " + data.string() +
                          " --set window.width=99999 --set window.height=99999 > " + out.string() +
                          " 2>&1 & run=$!; "
                          "for i in $(seq 1 300); do [ -e " +
                          (data / "prefs.db").string() +
                          " ] && break; sleep 0.1; done; sleep 1; "
                          "pkill -TERM -f " +
                          game + "; wait $run";
    int status = std::system(command.c_str());
    std::string output = readFile(out);
    EXPECT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_NE(output.find("does not fit the display's usable area (1920x1080); opening 1080x1080"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("running headless"), std::string::npos) << output;
    fs::remove_all(data);
}
