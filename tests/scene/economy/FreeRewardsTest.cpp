// The free-rewards panel: the daily bonus and its countdown on the local clock, the rewarded video
// through the advert coordinator, and the social bonuses paid on what the social account publishes.
#include "EconomyFixture.h"

#include "core/GameEvents.h"
#include "social/Profile.h"

namespace ecotest {

using zarvello::FreePointsScript;
using zarvello::PlayerInfo;

class FreeRewards : public EconomyFixture {
  public:
    const std::string panel = "/Canvas/FreeRewards/Panel";
    void openRewards() {
        openMenu();
        click("/Canvas/Home/FreeRewardsButton");
    }
    bool dailyAvailable() { return shown(panel + "/Daily/Button") && !shown(panel + "/Daily/Countdown"); }
    std::string countdown() { return textAt(panel + "/Daily/Countdown"); }
};

TEST_F(FreeRewards, EveryBindingResolvesAndThePanelStartsClosedButLive) {
    // The frame the menu arrives in, before any start step: nothing of the panel takes a touch
    // meant for the menu (a press is delivered before the start steps of that frame).
    engine.start();
    engine.scenes().load(zarvello::ProductInfo::MainMenu);
    frame();
    ASSERT_EQ(engine.scenes().active()->name(), zarvello::ProductInfo::MainMenu);
    EXPECT_FALSE(shown("/Canvas/FreeRewards"));
    ui.layout(engine);
    EXPECT_EQ(platform::hitTest(engine, platform::centreOf(find("/Canvas/Home/Play"))),
              &find("/Canvas/Home/Play"));
    frame();
    EXPECT_EQ(platform::EventBase::totalUnresolved(), 0u);
    EXPECT_FALSE(shown("/Canvas/FreeRewards"));
    // Created with the scene, before the player opens it: the video and social payments reach it.
    ASSERT_NE(FreePointsScript::instance, nullptr);
    EXPECT_EQ(engine.events().subscriberCount<zarvello::SocialConnected>(), 1u);
}

TEST_F(FreeRewards, DailyBonusIsThereAtOnceAndBackWhenTheClockReachesTheStoredMinuteADayLater) {
    clock.set({2026, 12, 23, 10, 30, 20});
    openRewards();
    EXPECT_TRUE(dailyAvailable()); // a fresh install
    EXPECT_TRUE(shown(panel + "/Daily/Button/Badge"));
    clock.set({2026, 12, 23, 10, 30, 20});
    click(panel + "/Daily/Button");
    EXPECT_EQ(PlayerInfo::gems, 25);
    EXPECT_EQ(pref("gems"), 25);
    EXPECT_EQ(pref("ReawrdedFirstTime"), 1);
    EXPECT_EQ(PlayerInfo::dailyRewarded, "23-12-2026 10:29");
    frame();
    EXPECT_FALSE(dailyAvailable());
    EXPECT_EQ(countdown(), "Next Available In\n23h 59m");

    struct Case {
        platform::LocalDateTime now;
        bool available;
        const char* left;
    } cases[] = {{{2026, 12, 24, 8, 45, 10}, false, "Next Available In\n1h 44m"},
                 {{2026, 12, 24, 9, 49, 30}, false, "Next Available In\n40m 0s"},
                 {{2026, 12, 24, 10, 28, 59}, false, "Next Available In\n1m 0s"},
                 {{2026, 12, 24, 10, 29, 0}, true, ""}};
    for (const auto& c : cases) {
        clock.set(c.now);
        frame();
        EXPECT_EQ(dailyAvailable(), c.available) << c.now.iso();
        if (!c.available)
            EXPECT_EQ(countdown(), c.left) << c.now.iso();
    }
}

TEST_F(FreeRewards, TwoPressesInOneFrameOrADamagedRecordNeverPayTwice) {
    openRewards();
    auto* rewards = FreePointsScript::instance;
    rewards->recieveDailyBonus();
    rewards->recieveDailyBonus(); // the button is still shown until the next frame's countdown
    EXPECT_EQ(PlayerInfo::gems, 25);

    const char* damaged[] = {"", "garbage", "32-13-2026 25:61", "23-12-2026 10:29 trailing"};
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        PlayerInfo::dailyRewarded = text;
        PlayerInfo::SaveValues();
        frame();
        EXPECT_FALSE(dailyAvailable()); // read as collected this minute, and written back so
        EXPECT_EQ(countdown(), "Next Available In\n24h 0m");
        EXPECT_TRUE(platform::LocalDateTime::parse(PlayerInfo::dailyRewarded, "dd-MM-yyyy HH:mm"));
        rewards->recieveDailyBonus();
        EXPECT_EQ(PlayerInfo::gems, 25);
    }
}

TEST_F(FreeRewards, RewardedVideoPaysOnlyWhenFinishedAndOnceEvenIfReportedTwice) {
    openRewards();
    PlayerInfo::SaveValues();
    ads.videoReadyOverride = true;
    struct Case {
        platform::VideoResult result;
        bool twice;
        int coins;
    } cases[] = {{platform::VideoResult::Skipped, false, 1000},
                 {platform::VideoResult::Failed, false, 1000},
                 {platform::VideoResult::Finished, true, 1250},
                 {platform::VideoResult::Finished, false, 1500}};
    for (const auto& c : cases) {
        ads.script({c.result, 0, c.twice});
        click(panel + "/Video/Button");
        frames(3);
        EXPECT_EQ(PlayerInfo::coins, c.coins) << platform::videoResultName(c.result);
        EXPECT_EQ(pref("coins"), c.coins);
    }
    EXPECT_FALSE(zarvello::AdsManager::rewardPlayer); // consumed by the first finished report
    EXPECT_TRUE(shown(panel + "/Video/Reward"));
}

TEST_F(FreeRewards, AWatchedVideoPlaysToItsEndThenPaysAndAnInterstitialFollows) {
    openRewards();
    seconds(2.1); // the video and the interstitial have loaded
    click(panel + "/Video/Button");
    ASSERT_TRUE(shown("/AdVideo"));
    EXPECT_FALSE(shown("/AdVideo/Panel/Skip")); // never on a rewarded video
    seconds(platform::HouseAdsSdk::videoSeconds + 0.1);
    click("/AdVideo/Panel/Close");
    frame();
    EXPECT_EQ(PlayerInfo::coins, 1250);
    EXPECT_TRUE(shown("/AdInterstitial"));
    click("/AdInterstitial/Panel/Close");
    EXPECT_FALSE(shown("/AdInterstitial"));
}

TEST_F(FreeRewards, NoVideoReadyShowsTheMessageForThreeSeconds) {
    openRewards();
    ads.videoReadyOverride = false;
    click(panel + "/Video/Button");
    EXPECT_FALSE(shown(panel + "/Video/Button"));
    EXPECT_TRUE(shown(panel + "/Video/NoVideo"));
    seconds(2.9);
    EXPECT_TRUE(shown(panel + "/Video/NoVideo"));
    seconds(0.2);
    EXPECT_TRUE(shown(panel + "/Video/Button"));
    EXPECT_FALSE(shown(panel + "/Video/NoVideo"));
    EXPECT_EQ(PlayerInfo::coins, 1000);
}

TEST_F(FreeRewards, SocialBonusesArePaidOnWhatTheAccountPublishes) {
    openMenu(); // the panel is closed: the payments still reach it
    zarvello::Profile::isFBConnected = false;
    auto& hub = engine.events();
    hub.publish(zarvello::SocialConnected{});
    EXPECT_EQ(PlayerInfo::coins, 1100);
    EXPECT_TRUE(zarvello::Profile::isFBConnected); // the profile boxes redraw with the account
    EXPECT_EQ(pref("RewardReceived"), 1);
    EXPECT_EQ(pref("FB_Connect"), 1);
    EXPECT_TRUE(shown("/Canvas/BonusScreen"));
    click("/Canvas/BonusScreen/Panel/OK");
    hub.publish(zarvello::SocialConnected{}); // a later connection pays nothing but is announced
    EXPECT_EQ(PlayerInfo::coins, 1100);
    EXPECT_TRUE(shown("/Canvas/BonusScreen"));
    click("/Canvas/BonusScreen/Panel/OK");

    hub.publish(zarvello::SocialShared{.isBonusShare = true});
    hub.publish(zarvello::SocialShared{.isBonusShare = true});
    hub.publish(zarvello::SocialShared{.isBonusShare = false}); // a duel result pays nothing
    EXPECT_EQ(PlayerInfo::coins, 1300);
    hub.publish(zarvello::SocialInvited{});
    EXPECT_EQ(PlayerInfo::gems, 25);
    EXPECT_EQ(pref("coins"), 1300);
    EXPECT_EQ(pref("gems"), 25);

    click("/Canvas/BonusScreen/Panel/OK");
    click("/Canvas/Home/FreeRewardsButton");
    EXPECT_FALSE(shown(panel + "/Connect/Button")); // connected: no connect button
}

TEST_F(FreeRewards, AConnectionMadeWhereNoPanelListenedIsPaidOnceWithTheNextMenu) {
    prefs.setInt("FB_Connect", 1);
    openMenu();
    EXPECT_EQ(PlayerInfo::coins, 1100);
    PlayerInfo::currentLevel = 1;
    load(zarvello::ProductInfo::SinglePlayer);
    openMenu();
    EXPECT_EQ(PlayerInfo::coins, 1100);
}

} // namespace ecotest
