#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/ScratchPath.h"

// A real window under Xvfb (the x11 driver): it opens, draws, screenshots and closes cleanly.
TEST(Window, OpensDrawsAndClosesUnderXvfb) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    std::string shot = zvtest::scratchPath("window_probe.png");
    std::string out = zvtest::scratchPath("window_probe.txt");
    std::filesystem::remove(shot);
    // Under the sanitizer build, the X11, GL and D-Bus libraries that a real window loads keep a
    // few allocations to the end of the process; they are not ours, so leak checking is off here.
    std::string command = "timeout 120 xvfb-run -a -s '-screen 0 1920x1080x24' env SDL_VIDEODRIVER=x11 "
                          "ASAN_OPTIONS=detect_leaks=0 " +
                          std::string(ZV_WINDOW_PROBE) + " " + shot + " >" + out + " 2>&1";
    int status = std::system(command.c_str());
    std::ifstream log(out);
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    ASSERT_EQ(status, 0) << text;
    EXPECT_NE(text.find("window x11 closed cleanly"), std::string::npos) << text;
    ASSERT_TRUE(std::filesystem::exists(shot));
    EXPECT_GT(std::filesystem::file_size(shot), 10000u);
    std::filesystem::remove(shot);
    std::filesystem::remove(out);
}
