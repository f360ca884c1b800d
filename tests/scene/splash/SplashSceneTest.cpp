// The real splash and menu scenes on the null backends: the loading screen's timeline, the social
// account's start-up duties and the persistent sound controller.
#include <gtest/gtest.h>

#include "core/LevelLoader.h"
#include "core/PlayerInfo.h"
#include "core/Registration.h"
#include "core/SoundController.h"
#include "core/sound/GameClips.h"
#include "economy/Wallet.h"
#include "platform/audio/AudioSourceComponent.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/engine/Engine.h"
#include "platform/prefs/MemoryPrefs.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "scenes/SceneList.h"
#include "social/FacebookScript.h"
#include "tests/support/SceneFixture.h"

using namespace platform;
using namespace zarvello;

namespace {
struct SplashFixture : ::testing::Test, zvtest::HeadlessDevice {
    SplashFixture() : HeadlessDevice({2026, 12, 23, 10, 30, 0}) {}
    std::unique_ptr<Engine> engine;
    std::unique_ptr<UiSystem> ui;

    void SetUp() override {
        PlayerInfo::resetForTest();
        PlayerInfo::bind(&prefs, &clock);
        EventBase::resetTotalUnresolved();
        engine = std::make_unique<Engine>();
        ui = std::make_unique<UiSystem>(*engine);
        serve(*engine);
        engine->addPump([this] { audio.advance(engine->time().unscaledDeltaTime()); });
        engine->random().seed(11);
        engine->scenes().setBuildList(buildList());
        storeBeforeStart();
        engine->start();
    }
    // What the store holds when the game starts (what an earlier run left).
    virtual void storeBeforeStart() {}
    void TearDown() override {
        ui.reset();
        engine.reset();
        PlayerInfo::bind(nullptr, nullptr);
        PlayerInfo::resetForTest();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            engine->tick(1.0f / 60);
    }
    std::string loadingText() { return engine->find("/Canvas/LoadingText")->getComponent<Text>()->text; }
    float barFill() { return engine->find("/Canvas/LoadingBar/Fill")->getComponent<Image>()->fillAmount(); }
};
} // namespace

TEST_F(SplashFixture, TheBarWaitsASecondThenFillsAndTheMenuTakesOver) {
    // The profile is loaded in the creation step, before the first frame.
    EXPECT_EQ(PlayerInfo::coins, 1000);
    // Searching backwards from position 0 can match at the start alone, so this tests for the
    // prefix.
    EXPECT_EQ(PlayerInfo::player_Name.rfind("Guest_", 0), 0u);
    EXPECT_EQ(prefs.getString("playerName", ""), PlayerInfo::player_Name);
    EXPECT_TRUE(engine->app().keepScreenAwake);

    // 59 frames are about 0.98 seconds, just short of the second that the bar waits.
    frames(59);
    EXPECT_EQ(engine->scenes().active()->name(), "SplashScene");
    EXPECT_EQ(loadingText(), "LOADING...0%");
    EXPECT_FLOAT_EQ(barFill(), 0.0f);
    int frame = 59;
    // The limit of 120 frames ends the loop if the menu never comes, and the scene check after it
    // then fails.
    while (engine->scenes().active()->name() == "SplashScene" && frame < 120) {
        frames(1);
        ++frame;
        // The scene is checked first because the frame just run may have removed the text. Once
        // the text leaves 0% it must read 100%, with no step between.
        if (engine->scenes().active()->name() == "SplashScene" && loadingText() != "LOADING...0%") {
            EXPECT_EQ(loadingText(), "LOADING...100%");
            EXPECT_FLOAT_EQ(barFill(), 1.0f);
        }
    }
    EXPECT_EQ(engine->scenes().active()->name(), "MenuScene");
    // One second is 60 frames; the range leaves a few more for the bar to fill and the scene to
    // change.
    EXPECT_GE(frame, 61);
    EXPECT_LE(frame, 64);

    // The account and the sound controller live on; the loader went with its scene.
    ASSERT_NE(FacebookScript::instance, nullptr);
    EXPECT_EQ(FacebookScript::instance->gameObject().path(), "/FacebookScript");
    ASSERT_NE(SoundController::Static, nullptr);
    EXPECT_EQ(SoundController::Static->gameObject().path(), "/FacebookScript/SoundController");
    EXPECT_EQ(engine->find("/Canvas/LoadingText"), nullptr);
    // The music loops are made on their own threads while the splash runs (these frames take no
    // real time); the frame after they are made plays the menu music.
    zarvello::sound::gameClips();
    frames(1);
    EXPECT_TRUE(SoundController::Static->musicAudioSrc->isPlaying());
    EXPECT_EQ(SoundController::Static->musicClipName(), "menuMusic");
    EXPECT_EQ(EventBase::totalUnresolved(), 0u);
}

TEST_F(SplashFixture, ASecondSplashDoesNotMakeASecondAccount) {
    // 70 frames lie beyond the 64 allowed for the change to the menu, so the splash is over by
    // now.
    frames(70);
    FacebookScript* first = FacebookScript::instance;
    std::string name = PlayerInfo::player_Name;
    engine->scenes().load("SplashScene");
    frames(2);
    // The same pointer and a single persistent child together show that the second splash left no
    // duplicate behind.
    EXPECT_EQ(FacebookScript::instance, first);
    EXPECT_EQ(engine->scenes().persistent().root().childCount(), 1u);
    EXPECT_EQ(PlayerInfo::player_Name, name); // the stored name is kept, no new guest
}

TEST_F(SplashFixture, StaticsAreClearedWhenEverythingIsTornDown) {
    frames(70);
    // Same order as in TearDown, done here so that the statics can be checked afterwards.
    ui.reset();
    engine.reset();
    EXPECT_EQ(FacebookScript::instance, nullptr);
    EXPECT_EQ(SoundController::Static, nullptr);
}

// The last run paid a stake of 100 from 1000 coins and was killed while it searched.
struct SplashAfterACrash : SplashFixture {
    void storeBeforeStart() override {
        prefs.setInt("coins", 900);
        prefs.setInt(zarvello::economy::Wallet::PENDING_STAKE_KEY, 100);
    }
};

TEST_F(SplashAfterACrash, TheStartGivesBackAStakeForAMatchThatNeverBegan) {
    EXPECT_EQ(PlayerInfo::coins, 1000);
    EXPECT_EQ(prefs.getInt("coins", -1), 1000);
    EXPECT_FALSE(prefs.hasKey(zarvello::economy::Wallet::PENDING_STAKE_KEY));
    frames(70);
    EXPECT_EQ(engine->scenes().active()->name(), "MenuScene");
    EXPECT_EQ(PlayerInfo::coins, 1000) << "given back once";
}

// The expected fill is progress divided by 0.9, at most 1: 0.45 gives 0.5, while 0.9 and 1.0 both
// give a full bar.
TEST(LevelLoader, ProgressShowsAsFillAndPercentage) {
    struct Case {
        float progress, fill;
        const char* text;
    } cases[] = {{0.0f, 0.0f, "LOADING...0%"},
                 {0.45f, 0.5f, "LOADING...50%"},
                 {0.9f, 1.0f, "LOADING...100%"},
                 {1.0f, 1.0f, "LOADING...100%"},
                 {0.3f, 0.3333f, "LOADING...33%"}};
    for (auto& c : cases) {
        EXPECT_NEAR(LevelLoader::fillFor(c.progress), c.fill, 1e-3) << c.progress;
        // The text is made from the fill, not from the raw progress, so 0.3 reads 33% and not 30%.
        EXPECT_EQ(LevelLoader::percentageText(LevelLoader::fillFor(c.progress)), c.text);
    }
}
