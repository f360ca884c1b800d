// The rate prompt: due after five games started, opened at most once per load of the menu, and
// never again once the player said no or went to the store, across restarts.
#include "EconomyFixture.h"

#include "platform/engine/UrlOpener.h"
#include "platform/ui/Image.h"

namespace ecotest {

using zarvello::PlayerInfo;

// What the desktop's browser would be asked to open.
struct RecordingOpener final : platform::UrlOpener {
    std::vector<std::string> opened;
    bool open(const std::string& url, std::string&) override {
        opened.push_back(url);
        return true;
    }
};

class RatePrompt : public EconomyFixture {
  public:
    const std::string window = "/Canvas/RatePrompt/Window";
    bool open() { return shown(window); }
    void startGames(int n) {
        PlayerInfo::gamePlayCounter += n;
        PlayerInfo::SaveValues();
    }
};

TEST_F(RatePrompt, FiveGamesStartedOpenItOnTheNextLoadOnlyOncePerLoad) {
    startGames(4);
    openMenu();
    EXPECT_EQ(platform::EventBase::totalUnresolved(), 0u);
    EXPECT_FALSE(open());
    startGames(1);
    frames(10);
    EXPECT_FALSE(open()); // not until the menu loads again
    openMenu();
    EXPECT_TRUE(open());
    EXPECT_TRUE(shown(window + "/Panel/LikeGame"));
    EXPECT_FALSE(shown(window + "/Panel/RateGame"));

    // Closed another way (a scene change), it opens again with the next load, once.
    find(window).setActive(false);
    zarvello::RatePopUp* rate = find("/Canvas/RatePrompt").getComponent<zarvello::RatePopUp>();
    rate->checkRatingDialog();
    EXPECT_FALSE(open());
    openMenu();
    EXPECT_TRUE(open());
}

TEST_F(RatePrompt, NoAndRateCloseItForGoodAcrossRestarts) {
    for (const char* answer : {"no", "rate"}) {
        SCOPED_TRACE(answer);
        prefs.deleteAll();
        restart();
        startGames(5);
        openMenu();
        ASSERT_TRUE(open());
        if (std::string(answer) == "no") {
            click(window + "/Panel/LikeGame/No");
            EXPECT_TRUE(engine.app().openedUrls.empty());
        } else {
            click(window + "/Panel/LikeGame/Yes");
            ASSERT_TRUE(shown(window + "/Panel/RateGame"));
            RecordingOpener browser;
            engine.app().opener = &browser;
            click(window + "/Panel/RateGame/Rate");
            engine.app().opener = nullptr;
            ASSERT_EQ(engine.app().openedUrls.size(), 1u);
            EXPECT_EQ(engine.app().openedUrls[0], zarvello::ProductInfo::RateMeUrl);
            EXPECT_EQ(browser.opened, std::vector<std::string>{zarvello::ProductInfo::RateMeUrl});
            engine.app().openedUrls.clear();
        }
        EXPECT_FALSE(open());
        EXPECT_EQ(pref("RATEAPP"), 0);
        restart();
        startGames(3);
        openMenu();
        EXPECT_FALSE(open());
    }
}

// The back key closes the prompt on either page and nothing else: the menu's exit prompt stays
// shut, and as neither no nor rate was answered the prompt asks again on the next load.
TEST_F(RatePrompt, TheBackKeyClosesItForThisLoadOnlyAndOpensNoExitPrompt) {
    startGames(5);
    for (bool ratePage : {false, true}) {
        SCOPED_TRACE(ratePage ? "rate page" : "like page");
        openMenu();
        ASSERT_TRUE(open());
        if (ratePage)
            click(window + "/Panel/LikeGame/Yes");
        engine.input().pressKey("escape");
        frame();
        EXPECT_FALSE(open());
        EXPECT_FALSE(shown("/Canvas/ExitPrompt"));
        EXPECT_TRUE(engine.app().openedUrls.empty());
        EXPECT_EQ(PlayerInfo::showLikeWindowAgain, 1);
    }
}

TEST_F(RatePrompt, StarsFillFromTheLeftUpToTheChosenOne) {
    // The pictures by name, as the renderer's catalogue registers them.
    platform::sprites().add(platform::Sprite::make("star", 8, 8));
    platform::sprites().add(platform::Sprite::make("starEmpty", 8, 8));
    startGames(5);
    openMenu();
    click(window + "/Panel/LikeGame/Yes");
    auto starsShown = [&] {
        std::string out;
        for (int i = 0; i < 5; ++i)
            out += find(window + "/Panel/RateGame/Star" + std::to_string(i))
                               .getComponent<platform::Image>()
                               ->spriteName() == "star"
                       ? '*'
                       : '.';
        return out;
    };
    click(window + "/Panel/RateGame/Star3");
    EXPECT_EQ(starsShown(), "****.");
    click(window + "/Panel/RateGame/Star1");
    EXPECT_EQ(starsShown(), "**...");
    find("/Canvas/RatePrompt").getComponent<zarvello::RatePopUp>()->ratingStarsFun(7); // only the click
    EXPECT_EQ(starsShown(), "**...");
}

} // namespace ecotest
