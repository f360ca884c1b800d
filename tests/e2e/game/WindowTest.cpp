// The real program in a window under Xvfb: splash, then menu, then a clean exit; the canvas in
// windows of three shapes.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

namespace {

// A driver session in a real window of the given size under Xvfb (a screen large enough for every
// size): the requests go in as a file, the answers come back one per line.
std::vector<nlohmann::json> driveWindow(const fs::path& data, int width, int height,
                                        const std::vector<nlohmann::json>& requests) {
    std::ofstream(data / "requests.txt") << [&] {
        std::string lines;
        for (const auto& r : requests)
            lines += r.dump() + "\n";
        return lines;
    }();
    std::string command =
        "env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 "
        "xvfb-run -a -s '-screen 0 2600x1500x24' " +
        test::zarvelloBinary() + " --drive --data-dir " + data.string() +
        " --set window.width=" + std::to_string(width) + " --set window.height=" + std::to_string(height) +
        " < " + (data / "requests.txt").string() + " > " + (data / "answers.txt").string() + " 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<nlohmann::json> answers;
    std::ifstream in(data / "answers.txt");
    for (std::string line; std::getline(in, line);)
        answers.push_back(nlohmann::json::parse(line, nullptr, false));
    return answers;
}

// The tree's rectangles and shown flags, without the frame counters.
void layoutOf(const nlohmann::json& node, std::vector<std::string>& out) {
    out.push_back(node.value("path", "") + " " + node.value("rect", nlohmann::json()).dump() +
                  (node.value("activeInHierarchy", false) ? " shown" : ""));
    for (const auto& child : node.value("children", nlohmann::json::array()))
        layoutOf(child, out);
}

struct Rgb {
    int r = 0, g = 0, b = 0;
    int distance(const Rgb& o) const { return std::abs(r - o.r) + std::abs(g - o.g) + std::abs(b - o.b); }
};

struct Picture {
    SDL_Surface* surface = nullptr;
    explicit Picture(const fs::path& file) {
        if (SDL_Surface* loaded = IMG_Load(file.c_str())) {
            surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_FreeSurface(loaded);
        }
    }
    ~Picture() { SDL_FreeSurface(surface); }
    Rgb at(int x, int y) const {
        Uint8 r, g, b, a;
        SDL_GetRGBA(static_cast<Uint32*>(surface->pixels)[y * (surface->pitch / 4) + x], surface->format, &r,
                    &g, &b, &a);
        return {r, g, b};
    }
};

} // namespace

// At 1280×720, 1920×1080 and 2560×1080 (wider than 16:9) the menu is laid out on the same
// 1920×1080 canvas, which the window scales uniformly and centres, with bars in the night colour
// where the shapes differ: every object has the same rectangle at every size, the whole canvas is
// inside the window (nothing is cut off), and what the canvas shows lands where the scale says.
TEST(Window, EveryWindowSizeShowsTheWholeCanvasScaledAndCentred) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is not installed (scripts/deps installs xvfb)";
    struct Size {
        int width, height;
    } sizes[] = {{1280, 720}, {1920, 1080}, {2560, 1080}};
    std::vector<std::string> firstLayout;
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        char pattern[] = "/tmp/zarvello-window-XXXXXX";
        fs::path data = mkdtemp(pattern);
        fs::path shot = data / "menu.png";
        auto answers = driveWindow(data, size.width, size.height,
                                   {{{"cmd", "until"}, {"scene", "MenuScene"}, {"timeout", 5}},
                                    {{"cmd", "ads"}, {"videoReady", false}, {"interstitialLoaded", false}},
                                    {{"cmd", "click"}, {"path", "/Canvas/LoginPrompt/Guest"}},
                                    {{"cmd", "advance"}, {"frames", 30}},
                                    {{"cmd", "screenshot"}, {"file", shot.string()}},
                                    {{"cmd", "tree"}},
                                    {{"cmd", "quit"}}});
        ASSERT_EQ(answers.size(), 7u);
        for (const auto& answer : answers)
            ASSERT_TRUE(answer.value("ok", false)) << answer.dump();

        std::vector<std::string> layout;
        layoutOf(answers[5]["tree"], layout);
        if (firstLayout.empty())
            firstLayout = layout;
        EXPECT_EQ(layout, firstLayout) << "the canvas's layout depends on the window";

        Picture picture(shot);
        ASSERT_NE(picture.surface, nullptr) << IMG_GetError();
        ASSERT_EQ(picture.surface->w, size.width);
        ASSERT_EQ(picture.surface->h, size.height);
        float scale = std::min(size.width / 1920.0f, size.height / 1080.0f);
        float left = (size.width - 1920 * scale) / 2, top = (size.height - 1080 * scale) / 2;
        auto canvasPixel = [&](float x, float y) {
            return picture.at(static_cast<int>(left + x * scale), static_cast<int>(top + y * scale));
        };
        const Rgb night{0x1B, 0x21, 0x40};
        // The canvas's own corners are inside the window and show the menu's background, not a bar.
        Rgb background = canvasPixel(5, 1075);
        for (auto [x, y] : {std::pair{5.0f, 1075.0f}, {1915.0f, 1075.0f}, {1915.0f, 5.0f}})
            EXPECT_LT(canvasPixel(x, y).distance(background), 12) << x << "," << y;
        // The buttons are where the layout says, at this scale: the left of "Play" is its yellow,
        // the left of "Settings" its red.
        Rgb play = canvasPixel(790, 630), settings = canvasPixel(1162, 930);
        EXPECT_GT(play.r, 200) << "Play";
        EXPECT_GT(play.g, 150) << "Play";
        EXPECT_GT(settings.r, 180) << "Settings";
        EXPECT_LT(settings.g, 120) << "Settings";
        // A window wider than the canvas has a bar at each side, in the night colour.
        if (left >= 2) {
            EXPECT_LT(picture.at(static_cast<int>(left / 2), size.height / 2).distance(night), 6);
            EXPECT_LT(
                picture.at(size.width - 1 - static_cast<int>(left / 2), size.height / 2).distance(night), 6);
        }
        fs::remove_all(data);
    }
}

// A panel dims the whole canvas, and the bars beside it with it: in a window wider than the
// canvas (bars left and right) and in a taller one (bars above and below), a bar is never lighter
// than the dimmed canvas's edge next to it, so no light seam frames the dimmed menu; with the
// panel closed the bars keep the night colour.
TEST(Window, APanelDimsTheBarsWithTheCanvas) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is not installed (scripts/deps installs xvfb)";
    struct Size {
        int width, height;
        int barX, barY;   // a pixel of a bar
        int edgeX, edgeY; // the canvas's pixel just inside its edge beside that bar
    } sizes[] = {{2560, 1080, 160, 540, 322, 540}, {1920, 1440, 960, 90, 960, 182}};
    const Rgb night{0x1B, 0x21, 0x40};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        char pattern[] = "/tmp/zarvello-window-XXXXXX";
        fs::path data = mkdtemp(pattern);
        fs::path menu = data / "menu.png", panel = data / "panel.png";
        auto answers = driveWindow(data, size.width, size.height,
                                   {{{"cmd", "until"}, {"scene", "MenuScene"}, {"timeout", 5}},
                                    {{"cmd", "ads"}, {"videoReady", false}, {"interstitialLoaded", false}},
                                    {{"cmd", "click"}, {"path", "/Canvas/LoginPrompt/Guest"}},
                                    {{"cmd", "advance"}, {"frames", 30}},
                                    {{"cmd", "screenshot"}, {"file", menu.string()}},
                                    {{"cmd", "click"}, {"path", "/Canvas/Home/FreeRewardsButton"}},
                                    {{"cmd", "advance"}, {"frames", 30}},
                                    {{"cmd", "screenshot"}, {"file", panel.string()}},
                                    {{"cmd", "quit"}}});
        ASSERT_EQ(answers.size(), 9u);
        for (const auto& answer : answers)
            ASSERT_TRUE(answer.value("ok", false)) << answer.dump();
        Picture before(menu), after(panel);
        ASSERT_NE(before.surface, nullptr) << IMG_GetError();
        ASSERT_NE(after.surface, nullptr) << IMG_GetError();
        ASSERT_EQ(after.surface->w, size.width);
        ASSERT_EQ(after.surface->h, size.height);

        EXPECT_LT(before.at(size.barX, size.barY).distance(night), 6);
        Rgb bar = after.at(size.barX, size.barY), edge = after.at(size.edgeX, size.edgeY);
        Rgb litEdge = before.at(size.edgeX, size.edgeY);
        EXPECT_GT(litEdge.distance(edge), 40) << "the panel does not dim the canvas";
        EXPECT_GT(bar.distance(night), 40) << "the bar is not dimmed";
        EXPECT_LE(bar.r, edge.r + 2);
        EXPECT_LE(bar.g, edge.g + 2);
        EXPECT_LE(bar.b, edge.b + 2);
        fs::remove_all(data);
    }
}
