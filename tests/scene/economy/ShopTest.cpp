// The shop as the player uses it: upgrades paid in coins with the 2-second warning when they do
// not reach, the upgraded power-up in the next level, coin packs for gems and their texts.
#include "EconomyFixture.h"

#include "board/GameManager.h"
#include "economy/ShopCoinsManager.h"
#include "economy/ShopPowerUpsManager.h"
#include "scenes/EconomyPanels.h"

namespace ecotest {

using zarvello::PlayerInfo;

class Shop : public EconomyFixture {
  public:
    const std::string panel = "/Canvas/Shop/Panel";
    void openShop() {
        openMenu();
        click("/Canvas/Home/ShopButton");
    }
    std::string warning() { return textAt(panel + "/Warning"); }
};

TEST_F(Shop, EveryBindingResolvesAndAFreshProfileShowsLevelOnePrices) {
    openShop();
    EXPECT_EQ(platform::EventBase::totalUnresolved(), 0u);
    struct Row {
        const char *name, *level, *description, *price;
    } rows[] = {{"Time", "Power Level: 1", "Extra Time: 3s", "500"},
                {"Zoom", "Power Level: 1", "Zoom Duration: 5s", "500"},
                {"Hints", "Power Level: 1", "Total Hints: 1", "500"},
                {"AutoFill", "Power Level: 1", "Auto Fill Cards: 1", "500"}};
    for (const auto& r : rows) {
        EXPECT_EQ(textAt(panel + "/PowerUps/" + r.name + "/Level"), r.level);
        EXPECT_EQ(textAt(panel + "/PowerUps/" + r.name + "/Description"), r.description);
        EXPECT_EQ(textAt(panel + "/PowerUps/" + r.name + "/Price"), r.price);
    }
}

// With 499 coins every level-1 upgrade is refused, changes nothing and warns for 2 seconds; with
// 500 each succeeds and leaves 0 coins.
TEST_F(Shop, UpgradesNeedTheWholePriceAndNeverLeaveABalanceNegative) {
    struct Case {
        const char* row;
        int* level;
        int* duration;
        const char* after;
    } cases[] = {{"Time", &PlayerInfo::timePowerUp, &PlayerInfo::timePowerUpDuration, "Extra Time: 8s"},
                 {"Zoom", &PlayerInfo::zoomPowerUp, &PlayerInfo::zoomPowerUpDuration, "Zoom Duration: 8s"},
                 {"Hints", &PlayerInfo::hintPowerUp, nullptr, "Total Hints: 2"},
                 {"AutoFill", &PlayerInfo::autoFillPowerUp, nullptr, "Auto Fill Cards: 2"}};
    openShop();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        PlayerInfo::coins = 499;
        PlayerInfo::SaveValues();
        auto before = prefs.snapshot();
        int duration = c.duration ? *c.duration : 0;
        click(panel + "/PowerUps/" + std::string(c.row) + "/Upgrade");
        EXPECT_EQ(PlayerInfo::coins, 499);
        EXPECT_EQ(*c.level, 1);
        EXPECT_EQ(c.duration ? *c.duration : 0, duration);
        EXPECT_EQ(prefs.snapshot(), before);
        EXPECT_EQ(warning(), "\"Not enough coins, buy some coins first\"");
        seconds(1.9);
        EXPECT_NE(warning(), "");
        seconds(0.2);
        EXPECT_EQ(warning(), "");

        PlayerInfo::coins = 500;
        click(panel + "/PowerUps/" + std::string(c.row) + "/Upgrade");
        EXPECT_EQ(PlayerInfo::coins, 0);
        EXPECT_EQ(pref("coins"), 0);
        EXPECT_EQ(*c.level, 2);
        EXPECT_EQ(textAt(panel + "/PowerUps/" + std::string(c.row) + "/Level"), "Power Level: 2");
        EXPECT_EQ(textAt(panel + "/PowerUps/" + std::string(c.row) + "/Description"), c.after);
        EXPECT_EQ(textAt(panel + "/PowerUps/" + std::string(c.row) + "/Price"), "1,000");
        EXPECT_EQ(textAt(panel + "/Header/Coins"), "0");
    }
    // A damaged profile whose level makes the price negative is refused, not paid "backwards".
    PlayerInfo::coins = 100;
    PlayerInfo::timePowerUp = -3;
    click(panel + "/PowerUps/Time/Upgrade");
    EXPECT_EQ(PlayerInfo::coins, 100);
    EXPECT_EQ(PlayerInfo::timePowerUp, -3);
}

TEST_F(Shop, TheCloseButtonAndTheBackKeyCloseTheShopAndTheRewards) {
    openMenu();
    for (const char* screen : {"Shop", "FreeRewards"}) {
        for (bool byKey : {false, true}) {
            SCOPED_TRACE(std::string(screen) + (byKey ? " by the back key" : " by its close button"));
            click(std::string("/Canvas/Home/") +
                  (std::string(screen) == "Shop" ? "ShopButton" : "FreeRewardsButton"));
            ASSERT_TRUE(shown(std::string("/Canvas/") + screen));
            if (byKey) {
                engine.input().pressKey("escape");
                frame();
            } else {
                click(std::string("/Canvas/") + screen + "/Panel/Header/Close");
            }
            EXPECT_FALSE(shown(std::string("/Canvas/") + screen));
            EXPECT_TRUE(shown("/Canvas/Home/Play"));
        }
    }
}

TEST_F(Shop, TheUpgradedExtraTimeShowsInTheNextLevel) {
    openShop();
    click(panel + "/PowerUps/Time/Upgrade");
    ASSERT_EQ(PlayerInfo::timePowerUpDuration, 8);
    PlayerInfo::currentLevel = 1;
    load(zarvello::ProductInfo::SinglePlayer);
    platform::GameObject* time = nullptr;
    for (auto* t : find("/Canvas").getComponentsInChildren<platform::Text>())
        if (t->text.rfind("Time: ", 0) == 0)
            time = &t->gameObject();
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->getComponent<platform::Text>()->text, "Time: 8s");
}

TEST_F(Shop, CoinPacksShowGroupedCoinsAndSellForExactlyTheirGems) {
    openShop();
    const auto& packs = zarvello::ui::coinPacks();
    ASSERT_EQ(packs.size(), 4u);
    EXPECT_EQ(textAt(panel + "/CoinPacks/Pack2/Value"), "5,000 Coins");
    EXPECT_EQ(textAt(panel + "/CoinPacks/Pack2/Buy/Text"), "40");
    EXPECT_EQ(textAt(panel + "/CoinPacks/Pack3/Value"), "10,000 Coins");

    // The 20-gem pack with exactly 20 gems leaves 0; with 19 it is refused for 2 seconds.
    PlayerInfo::gems = 20;
    click(panel + "/CoinPacks/Pack1/Buy");
    EXPECT_EQ(PlayerInfo::gems, 0);
    EXPECT_EQ(PlayerInfo::coins, 1000 + 2500);
    EXPECT_EQ(pref("coins"), 3500);
    EXPECT_EQ(textAt(panel + "/Header/Coins"), "3,500");
    PlayerInfo::gems = 19;
    click(panel + "/CoinPacks/Pack1/Buy");
    EXPECT_EQ(PlayerInfo::gems, 19);
    EXPECT_EQ(PlayerInfo::coins, 3500);
    EXPECT_EQ(warning(), "\"Not enough gems, buy some gems first\"");
    seconds(2.1);
    EXPECT_EQ(warning(), "");
}

// The shop's two grids take their cells from their rectangles: four power-up rows of 165 in 660,
// and the coin packs two by two with a 15 gap (cards of 370 × 315); when the packs' rectangle
// changes size, the next frame lays both grids out again from the new size.
TEST_F(Shop, ItsGridsFillTheirRectanglesAndFollowAChangeOfSize) {
    openShop();
    frame();
    platform::Rect origin = find(panel).worldRect();
    auto at = [&](const std::string& path) {
        platform::Rect r = find(panel + path).worldRect();
        return platform::Rect{r.x - origin.x, r.y - origin.y, r.w, r.h};
    };
    const char* rows[] = {"Time", "Zoom", "Hints", "AutoFill"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i]);
        platform::Rect r = at(std::string("/PowerUps/") + rows[i]);
        EXPECT_FLOAT_EQ(r.x, 50);
        EXPECT_FLOAT_EQ(r.y, 230 + 165.0f * i);
        EXPECT_FLOAT_EQ(r.w, 800);
        EXPECT_FLOAT_EQ(r.h, 165);
    }
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        platform::Rect r = at("/CoinPacks/Pack" + std::to_string(i));
        EXPECT_NEAR(r.x, 900 + 385.0f * (i % 2), 0.01);
        EXPECT_NEAR(r.y, 230 + 330.0f * (i / 2), 0.01);
        EXPECT_NEAR(r.w, 370, 0.01);
        EXPECT_NEAR(r.h, 315, 0.01);
    }

    // Wider and taller: the gap is the same share of a column (15 of 385), cells the rest.
    find(panel + "/CoinPacks").rect.sizeDelta = {970, 860};
    frame();
    float gap = 15.0f / 385.0f * 485.0f;
    platform::Rect last = at("/CoinPacks/Pack3");
    EXPECT_NEAR(last.w, 485 - gap, 0.01);
    EXPECT_NEAR(last.h, 430 - gap, 0.01);
    EXPECT_NEAR(at("/PowerUps/AutoFill").h, 165, 0.01);
}

} // namespace ecotest
