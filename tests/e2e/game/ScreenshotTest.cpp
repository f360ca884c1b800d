// The offscreen screenshot of the splash: the loading bar and its "LOADING...N%" text are drawn.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>

#include "DriverProcess.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {
// Counts pixels in a canvas-space rectangle that differ clearly from the background colour.
int inkIn(SDL_Surface* s, SDL_Rect r, SDL_Color background) {
    int count = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            Uint8 cr, cg, cb, ca;
            Uint32 pixel = static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x];
            SDL_GetRGBA(pixel, s->format, &cr, &cg, &cb, &ca);
            if (std::abs(cr - background.r) + std::abs(cg - background.g) + std::abs(cb - background.b) > 60)
                ++count;
        }
    return count;
}
} // namespace

TEST(Screenshot, TheSplashShowsItsLoadingBarAndText) {
    char pattern[] = "/tmp/zarvello-shot-XXXXXX";
    fs::path data = mkdtemp(pattern);
    fs::path file = data / "splash.png";
    {
        test::DriverProcess game(
            {"--headless", "--drive", "--backend", "offscreen", "--data-dir", data.string()});
        ASSERT_TRUE(game.send({{"cmd", "advance"}, {"seconds", 0.5}})["ok"]);
        json shot = game.send({{"cmd", "screenshot"}, {"file", file.string()}});
        ASSERT_TRUE(shot["ok"]) << shot.dump();
        // Where the bar and the text are, as the scene reports them.
        json bar = game.send({{"cmd", "find"}, {"path", "/Canvas/LoadingBar"}})["objects"][0]["rect"];
        json label = game.send({{"cmd", "find"}, {"path", "/Canvas/LoadingText"}})["objects"][0];
        EXPECT_EQ(label["text"], "LOADING...0%");
        game.finish();

        SDL_Surface* loaded = IMG_Load(file.c_str());
        ASSERT_NE(loaded, nullptr) << IMG_GetError();
        SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(loaded);
        ASSERT_EQ(s->w, 1920);
        ASSERT_EQ(s->h, 1080);
        Uint8 r, g, b, a;
        SDL_GetRGBA(static_cast<Uint32*>(s->pixels)[10 * (s->pitch / 4) + 10], s->format, &r, &g, &b, &a);
        SDL_Color background{r, g, b, 255};
        auto rectOf = [](const json& j) {
            return SDL_Rect{j["x"].get<int>(), j["y"].get<int>(), j["w"].get<int>(), j["h"].get<int>()};
        };
        SDL_Rect barRect = rectOf(bar);
        SDL_Rect textRect = rectOf(label["rect"]);
        // The bar's track is drawn over most of its rectangle; the text covers a part of its own.
        EXPECT_GT(inkIn(s, barRect, background), barRect.w * barRect.h / 2);
        int textInk = inkIn(s, textRect, background);
        EXPECT_GT(textInk, textRect.w * textRect.h / 50);
        EXPECT_LT(textInk, textRect.w * textRect.h / 2);
        // Nothing is drawn in an empty corner of the screen.
        EXPECT_EQ(inkIn(s, SDL_Rect{0, 900, 200, 150}, background), 0);
        SDL_FreeSurface(s);
    }
    fs::remove_all(data);
}

TEST(Screenshot, RightAfterUntilTheMenuShowsWithItsBalances) {
    char pattern[] = "/tmp/zarvello-shot-XXXXXX";
    fs::path data = mkdtemp(pattern);
    fs::path file = data / "menu.png";
    {
        test::DriverProcess game(
            {"--headless", "--drive", "--backend", "offscreen", "--data-dir", data.string()});
        ASSERT_TRUE(game.send({{"cmd", "until"}, {"scene", "MenuScene"}, {"timeout", 5}})["ok"]);
        json shot = game.send({{"cmd", "screenshot"}, {"file", file.string()}});
        ASSERT_TRUE(shot["ok"]) << shot.dump();
        json coins = game.send({{"cmd", "find"}, {"path", "/Canvas/Balances/Coins"}})["objects"][0];
        EXPECT_EQ(coins["text"], "1,000");
        game.finish();

        SDL_Surface* loaded = IMG_Load(file.c_str());
        ASSERT_NE(loaded, nullptr) << IMG_GetError();
        SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(loaded);
        Uint8 r, g, b, a;
        SDL_GetRGBA(static_cast<Uint32*>(s->pixels)[10 * (s->pitch / 4) + 10], s->format, &r, &g, &b, &a);
        SDL_Color background{r, g, b, 255};
        // "1,000" is drawn from the left of its box: a lone "0" (the builder's text, or the splash
        // with no balances at all) leaves the box right of its first digit empty.
        SDL_Rect box{coins["rect"]["x"].get<int>(), coins["rect"]["y"].get<int>(),
                     coins["rect"]["w"].get<int>(), coins["rect"]["h"].get<int>()};
        SDL_Rect rightOfFirstDigit{box.x + 45, box.y, box.w - 45, box.h};
        EXPECT_GT(inkIn(s, rightOfFirstDigit, background), 100);
        SDL_FreeSurface(s);
    }
    fs::remove_all(data);
}
