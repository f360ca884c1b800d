// The advert coordinator in the scenes that show adverts: the banner during a level, the skippable
// video at a pause with its fallback on an interstitial, and the interstitial's reload.
#include "EconomyFixture.h"

#include "board/GameManager.h"
#include "core/GameEvents.h"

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

} // namespace ecotest
