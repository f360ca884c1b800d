// The advert coordinator in the scenes that show adverts: the banner during a level, the skippable
// video at a pause with its fallback on an interstitial, and the interstitial's reload.
#include "EconomyFixture.h"

#include "board/GameManager.h"
#include "core/GameEvents.h"
#include "platform/ui/Image.h"

namespace ecotest {

using zarvello::AdsManager;

class Adverts : public EconomyFixture {
  public:
    void startLevel() {
        zarvello::PlayerInfo::currentLevel = 1;
        openMenu();
        load(zarvello::ProductInfo::SinglePlayer);
    }
};

TEST_F(Adverts, TheBannerShowsDuringALevelAndGoesWithIt) {
    openMenu();
    seconds(1);
    EXPECT_FALSE(shown("/AdBanner")); // never in the menu
    startLevel();
    seconds(1);
    EXPECT_TRUE(ads.isBannerVisible());
    ASSERT_TRUE(shown("/AdBanner"));
    // It lies in the top bar between the target and the clock, clear of the pause button.
    platform::Rect banner = find("/AdBanner/Panel").worldRect();
    platform::Rect pause = find("/Canvas/InGameUi/Pause").worldRect();
    EXPECT_LE(banner.x + banner.w, pause.x);
    EXPECT_EQ(platform::hitTest(engine, platform::centreOf(find("/Canvas/InGameUi/Pause"))),
              &find("/Canvas/InGameUi/Pause"));

    zarvello::GameManager::instance->mainMenuButton();
    frames(3);
    EXPECT_EQ(engine.scenes().active()->name(), zarvello::ProductInfo::MainMenu);
    EXPECT_FALSE(ads.isBannerVisible());
    EXPECT_FALSE(shown("/AdBanner"));
}

// The banner stays through the pause and the results, which show the player's profile card: it
// lies clear of the card, so the name and the flag stay readable.
TEST_F(Adverts, TheBannerLeavesTheProfileCardOfThePauseAndResultsClear) {
    startLevel();
    seconds(1);
    ASSERT_TRUE(shown("/AdBanner"));
    zarvello::GameManager& level = *zarvello::GameManager::instance;
    auto clear = [](platform::Rect a, platform::Rect b) {
        return a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
    };
    ads.videoReadyOverride = false;
    ads.interstitialOverride = false;
    level.pauseGameButton();
    frame();
    ASSERT_TRUE(level.playerProfile->activeInHierarchy());
    ui.layout(engine);
    EXPECT_TRUE(clear(find("/AdBanner/Panel").worldRect(), level.playerProfile->worldRect()));
    level.resumeGameButton();
    level.testGameButton(); // the results
    frame();
    ASSERT_TRUE(shown("/AdBanner"));
    ASSERT_TRUE(level.playerProfile->activeInHierarchy());
    ui.layout(engine);
    EXPECT_TRUE(clear(find("/AdBanner/Panel").worldRect(), level.playerProfile->worldRect()));
}

// The banner lies over every scene, so the pause and results dims cannot cover it: it takes their
// shade while one is shown, and is bright again once the level goes on.
TEST_F(Adverts, TheBannerIsDimmedWithThePauseAndTheResults) {
    startLevel();
    seconds(1);
    ASSERT_TRUE(shown("/AdBanner"));
    EXPECT_FALSE(shown("/AdBanner/Shade"));
    zarvello::GameManager& level = *zarvello::GameManager::instance;
    ads.videoReadyOverride = false;
    ads.interstitialOverride = false;
    level.pauseGameButton();
    frame();
    ASSERT_TRUE(level.pauseScreen->activeInHierarchy());
    EXPECT_TRUE(shown("/AdBanner/Shade"));
    ui.layout(engine);
    platform::Rect shade = find("/AdBanner/Shade").worldRect(), banner = find("/AdBanner/Panel").worldRect();
    EXPECT_TRUE(shade.x <= banner.x && shade.y <= banner.y && shade.x + shade.w >= banner.x + banner.w &&
                shade.y + shade.h >= banner.y + banner.h)
        << "the shade covers the whole banner";
    auto* dim = find("/AdBanner/Shade").getComponent<platform::Image>();
    EXPECT_GT(dim->color.a, 0.5f);
    level.resumeGameButton();
    frame();
    EXPECT_FALSE(shown("/AdBanner/Shade"));
    level.testGameButton(); // the results
    frame();
    ASSERT_TRUE(shown("/AdBanner"));
    EXPECT_TRUE(shown("/AdBanner/Shade"));
}

TEST_F(Adverts, RepeatedBannerRequestsShowItOnce) {
    startLevel();
    AdsManager& coordinator = *AdsManager::instance;
    int before = ads.record().bannersShown;
    coordinator.showBanner();
    coordinator.showBanner();
    EXPECT_EQ(ads.record().bannersShown, before);
    coordinator.hideBanner();
    coordinator.hideBanner();
    coordinator.showBanner();
    EXPECT_EQ(ads.record().bannersShown, before + 1);
}

TEST_F(Adverts, ABreakWithNoVideoShowsALoadedInterstitialOrRequestsOneNew) {
    openMenu();
    ads.videoReadyOverride = false;
    int requests = ads.record().interstitialRequests;
    engine.events().publish(zarvello::SkippableVideoWanted{}); // nothing loaded yet
    EXPECT_EQ(ads.record().interstitialsShown, 0);
    frame();
    EXPECT_EQ(ads.record().interstitialRequests, requests + 1); // exactly one new request
    frames(5);
    EXPECT_EQ(ads.record().interstitialRequests, requests + 1);

    seconds(2.1);
    engine.events().publish(zarvello::SkippableVideoWanted{});
    EXPECT_EQ(ads.record().interstitialsShown, 1);
    EXPECT_TRUE(shown("/AdInterstitial"));
    frame();
    EXPECT_EQ(ads.record().interstitialRequests, requests + 2); // the next one loads behind it
}

TEST_F(Adverts, APausedLevelPlaysTheSkippableVideoInRealTimeAndSkipsAfterThreeSeconds) {
    startLevel();
    ads.videoReadyOverride = true;
    zarvello::GameManager::instance->pauseGameButton();
    frame();
    ASSERT_TRUE(shown("/AdVideo"));
    EXPECT_FALSE(shown("/AdVideo/Panel/Skip"));
    seconds(platform::HouseAdsSdk::skippableAfterSeconds + 0.1);
    click("/AdVideo/Panel/Skip");
    frame();
    EXPECT_EQ(ads.record().lastResult, "Skipped");
    EXPECT_FALSE(shown("/AdVideo"));
}

// The back key belongs to the advert on top: during the pause advert it neither resumes the level
// nor lets its clock run behind the advert.
TEST_F(Adverts, TheBackKeyDuringThePauseAdvertLeavesTheLevelPaused) {
    startLevel();
    ads.videoReadyOverride = true;
    ads.interstitialOverride = false; // no interstitial after the video
    click("/Canvas/InGameUi/Pause");
    ASSERT_TRUE(shown("/AdVideo"));
    zarvello::GameManager& level = *zarvello::GameManager::instance;
    float timer = level.timer;
    engine.input().pressKey("escape");
    seconds(2);
    EXPECT_TRUE(shown("/AdVideo")); // not skippable yet: the key does nothing
    EXPECT_TRUE(level.pauseScreen->activeInHierarchy());
    EXPECT_FALSE(level.isGamePaused);
    EXPECT_NEAR(level.timer, timer, 0.001);
    EXPECT_LT(engine.time().timeScale(), 0.001f);

    // Once the advert has gone the key is the level's again.
    seconds(platform::HouseAdsSdk::skippableAfterSeconds);
    engine.input().pressKey("escape"); // skips the advert
    frames(2);
    EXPECT_FALSE(shown("/AdVideo"));
    EXPECT_TRUE(level.pauseScreen->activeInHierarchy());
    engine.input().pressKey("escape");
    frame();
    EXPECT_FALSE(level.pauseScreen->activeInHierarchy());
    EXPECT_EQ(engine.time().timeScale(), 1.0f);
}

// The back key is the way out of a full-screen advert that may be left, and only of the advert:
// the menu under it does not open its exit prompt as well.
TEST_F(Adverts, TheBackKeyClosesAnInterstitialOrAnEndedVideoAndNothingUnderIt) {
    struct Case {
        const char* name;
        const char* overlay;
        std::function<void(Adverts&)> open;
        std::string result; // the video's result, none for an interstitial
    };
    const Case cases[] = {
        {"interstitial", "/AdInterstitial",
         [](Adverts& t) {
             t.ads.videoReadyOverride = false;
             t.ads.interstitialOverride = true;
             t.engine.events().publish(zarvello::SkippableVideoWanted{});
         },
         ""},
        {"ended video", "/AdVideo",
         [](Adverts& t) {
             t.ads.videoReadyOverride = true;
             t.ads.interstitialOverride = false; // no interstitial after the video
             t.engine.events().publish(zarvello::SkippableVideoWanted{});
             t.seconds(platform::HouseAdsSdk::videoSeconds + 0.1);
         },
         "Finished"},
    };
    openMenu();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open(*this);
        ASSERT_TRUE(shown(c.overlay));
        std::string before = ads.record().lastResult;
        engine.input().pressKey("escape");
        frames(2);
        EXPECT_FALSE(shown(c.overlay));
        EXPECT_EQ(ads.showing(), "none");
        EXPECT_EQ(ads.record().lastResult, c.result.empty() ? before : c.result);
        EXPECT_FALSE(shown("/Canvas/ExitPrompt")) << "the menu took the key too";
    }
}

} // namespace ecotest
