// The free-rewards panel: the daily bonus and its countdown on the local clock, the rewarded video
// through the advert coordinator, and the social bonuses paid on what the social account publishes.
#include "EconomyFixture.h"

#include <optional>
#include <vector>

#include "core/GameEvents.h"
#include "platform/render/DrawList.h"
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
    const std::string menuBadge = "/Canvas/Home/FreeRewardsButton/DailyBadge";
    openMenu();
    frame();
    EXPECT_TRUE(shown(menuBadge)) << "the menu shows the waiting bonus with the panel closed";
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
    EXPECT_FALSE(shown(menuBadge));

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
        EXPECT_EQ(shown(menuBadge), c.available) << c.now.iso();
        if (!c.available) {
            EXPECT_EQ(countdown(), c.left) << c.now.iso();
        }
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

namespace {

// How a reward mark is drawn this frame: its alpha and the top of its label, or nothing.
struct Drawn {
    float alpha;
    float top;
};

} // namespace

class RewardMarks : public FreeRewards {
  public:
    // The label of `row`'s mark in what the frame draws (the same "+100" sits in two rows, so the
    // label is told by where it is).
    std::optional<Drawn> markDrawn(const std::string& row) {
        platform::GameObject& mark = find(panel + "/" + row + "/Reward");
        std::string label = mark.getComponent<platform::Text>()->text;
        platform::Rect area = find(panel + "/" + row).worldRect();
        platform::DrawList list;
        ui.layout(engine);
        platform::buildDrawList(engine, list);
        for (const auto& item : list) {
            platform::Vec2 centre = item.rect.center();
            if (item.kind == platform::DrawItem::Kind::Label && item.text == label && centre.x >= area.x &&
                centre.x <= area.x + area.w && centre.y >= area.y && centre.y <= area.y + area.h)
                return Drawn{item.color.a, item.rect.y};
        }
        return std::nullopt;
    }
    // Every object of the panel but the marks, with whether it is shown and where it lies.
    std::vector<std::string> panelLayout() {
        std::vector<std::string> out;
        ui.layout(engine);
        std::function<void(platform::GameObject&)> walk = [&](platform::GameObject& o) {
            if (o.name() == "Reward")
                return;
            platform::Rect r = o.worldRect();
            out.push_back(o.path() + (o.activeInHierarchy() ? " shown " : " hidden ") + std::to_string(r.x) +
                          "," + std::to_string(r.y) + "," + std::to_string(r.w) + "," + std::to_string(r.h));
            for (std::size_t i = 0; i < o.childCount(); ++i)
                walk(*o.child(i));
        };
        walk(find(panel));
        return out;
    }
};

// Each payment shows its row's mark, which rises and fades out within about a second and then is
// gone by itself, while nothing else of the panel moves or changes.
TEST_F(RewardMarks, EachPaymentPlaysItsMarkOnceAndTheMarkEndsOutOfSightByItself) {
    openRewards();
    seconds(0.5); // the panel has opened
    struct Case {
        const char* row;
        void (FreePointsScript::*pay)();
    } cases[] = {{"Daily", &FreePointsScript::recieveDailyBonus},
                 {"Video", &FreePointsScript::recieveWatchVideoBonus},
                 {"Connect", &FreePointsScript::recieveFBConnectBonus},
                 {"Share", &FreePointsScript::recieveFBShareBonus},
                 {"Invite", &FreePointsScript::recieveFBInviteFriendBonus}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_FALSE(markDrawn(c.row));
        (FreePointsScript::instance->*c.pay)();
        frame();
        // The bonus announcement of some payments is closed, so the panel shows as the player sees it.
        if (shown("/Canvas/BonusScreen"))
            find("/Canvas/BonusScreen").setActive(false);
        std::vector<std::string> before = panelLayout();
        auto start = markDrawn(c.row);
        ASSERT_TRUE(start);
        EXPECT_GT(start->alpha, 0.99f);
        seconds(0.75);
        auto late = markDrawn(c.row);
        ASSERT_TRUE(late);
        EXPECT_LT(late->alpha, 0.75f); // fading out
        EXPECT_GT(late->alpha, 0.25f);
        EXPECT_LT(late->top, start->top - 20); // and risen
        seconds(0.35);
        EXPECT_FALSE(markDrawn(c.row));
        EXPECT_FALSE(shown(panel + "/" + c.row + "/Reward"));
        seconds(2);
        EXPECT_FALSE(markDrawn(c.row));
        EXPECT_EQ(panelLayout(), before);
    }
}

// A second payment of the same kind while the mark still plays starts it again from its start; so
// does one after it has ended. Closing the panel mid-way takes the mark away, and it does not come
// back when the panel opens again.
TEST_F(RewardMarks, APaymentOfTheSameKindRestartsTheMarkAndClosingThePanelEndsIt) {
    openRewards();
    seconds(0.5);
    auto* rewards = FreePointsScript::instance;
    rewards->recieveWatchVideoBonus();
    frame();
    auto start = markDrawn("Video");
    ASSERT_TRUE(start);
    seconds(0.75);
    rewards->recieveWatchVideoBonus(); // while the first is fading
    frame();
    auto again = markDrawn("Video");
    ASSERT_TRUE(again);
    EXPECT_GT(again->alpha, 0.99f);
    EXPECT_NEAR(again->top, start->top, 1.0f);
    seconds(0.6); // past the first payment's end
    ASSERT_TRUE(markDrawn("Video"));
    seconds(0.5);
    EXPECT_FALSE(markDrawn("Video"));
    rewards->recieveWatchVideoBonus(); // after its end
    frame();
    auto third = markDrawn("Video");
    ASSERT_TRUE(third);
    EXPECT_GT(third->alpha, 0.99f);
    EXPECT_NEAR(third->top, start->top, 1.0f);
    EXPECT_EQ(PlayerInfo::coins, 1750);

    seconds(0.3);
    click(panel + "/Header/Close");
    seconds(0.5);
    click("/Canvas/Home/FreeRewardsButton");
    seconds(0.5);
    EXPECT_FALSE(markDrawn("Video"));
    EXPECT_FALSE(shown(panel + "/Video/Reward"));
}

// Paid while the panel is closed (a login from the menu's prompt), the mark plays when the player
// opens the panel, and then ends as any other.
TEST_F(RewardMarks, AMarkPaidWhileThePanelIsClosedPlaysWhenItOpens) {
    openMenu();
    engine.events().publish(zarvello::SocialConnected{});
    click("/Canvas/BonusScreen/Panel/OK");
    seconds(2);
    click("/Canvas/Home/FreeRewardsButton");
    seconds(0.3);
    auto opened = markDrawn("Connect");
    ASSERT_TRUE(opened);
    EXPECT_GT(opened->alpha, 0.99f);
    seconds(1);
    EXPECT_FALSE(markDrawn("Connect"));
}

} // namespace ecotest
