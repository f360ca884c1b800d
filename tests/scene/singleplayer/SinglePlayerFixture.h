#pragma once
// The real "SinglePlayer" scene and the real level-selection page (in a small stand-in menu) on
// an engine with the ui system, a memory preference store bound to the profile, a manual clock
// and the null audio device. Frames are 1/60 s; gestures go through the ui system's helpers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "board/CardsInventory.h"
#include "board/DragHandler.h"
#include "board/GameManager.h"
#include "board/LevelSelection.h"
#include "board/PowerUpBar.h"
#include "board/Registration.h"
#include "core/GameEvents.h"
#include "core/PlayerInfo.h"
#include "core/ProductInfo.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/engine/Animator.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Scene.h"
#include "platform/prefs/MemoryPrefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "scenes/BoardParts.h"
#include "scenes/SinglePlayerScene.h"
#include "scenes/Widgets.h"
#include "tests/support/SceneFixture.h"

namespace sptest {

using zvtest::frameTime;

// Records what the board publishes for the advert coordinator, the profile panel and anyone who
// follows a level: the counts, and the level events in the order they came.
struct OutsideRecorder {
    int banners = 0, hiddenBanners = 0, videos = 0, profileRedraws = 0;
    std::vector<std::string> levelEvents; // "started 1", "paused 1", "resumed 1", "ended 1"
    std::vector<zarvello::LevelEnded> ended;
    std::vector<platform::ScopedConnection> connections;

    void subscribe(platform::EventHub& hub) {
        auto note = [this](const char* what, int level) {
            levelEvents.push_back(std::string(what) + " " + std::to_string(level));
        };
        connections.push_back(hub.subscribe<zarvello::BannerWanted>(
            [this](const zarvello::BannerWanted& e) { ++(e.isShown ? banners : hiddenBanners); }));
        connections.push_back(hub.subscribe<zarvello::SkippableVideoWanted>(
            [this](const zarvello::SkippableVideoWanted&) { ++videos; }));
        connections.push_back(hub.subscribe<zarvello::ProfileChanged>(
            [this](const zarvello::ProfileChanged&) { ++profileRedraws; }));
        connections.push_back(hub.subscribe<zarvello::LevelStarted>(
            [note](const zarvello::LevelStarted& e) { note("started", e.level); }));
        connections.push_back(hub.subscribe<zarvello::LevelPaused>(
            [note](const zarvello::LevelPaused& e) { note("paused", e.level); }));
        connections.push_back(hub.subscribe<zarvello::LevelResumed>(
            [note](const zarvello::LevelResumed& e) { note("resumed", e.level); }));
        connections.push_back(
            hub.subscribe<zarvello::LevelEnded>([this, note](const zarvello::LevelEnded& e) {
                note("ended", e.level);
                ended.push_back(e);
            }));
    }
};

// Reads the level's texts in its own start step, which runs after GameManager's (it lies later in
// the tree) and before any frame's per-frame step: what the player sees before the first frame.
class OpeningProbe final : public platform::Component {
  public:
    std::string timer, target, level;
    void onStart() override {
        auto* gm = zarvello::GameManager::instance;
        if (!gm)
            return;
        timer = gm->levelTimerText->text;
        target = gm->levelTargetText->text;
        level = gm->levelNumberText->text;
    }
};

class SinglePlayerFixture : public zvtest::SceneFixture {
  public:
    OutsideRecorder outside;
    OpeningProbe* opening = nullptr;

    void SetUp() override {
        SceneFixture::SetUp();
        outside.subscribe(engine.events());
        engine.scenes().setBuildList({
            {zarvello::ProductInfo::MainMenu,
             [](platform::Scene& s) {
                 auto& root = zarvello::ui::canvas(s);
                 zarvello::buildLevelSelectionPage(s, root).setActive(true);
             }},
            {zarvello::ProductInfo::SinglePlayer,
             [this](platform::Scene& s) {
                 zarvello::buildSinglePlayerScene(s);
                 opening = &s.create("OpeningProbe").addComponent<OpeningProbe>();
             }},
        });
    }
    void TearDown() override {
        SceneFixture::TearDown();
        zarvello::CardsInventory::isMultPlayerMode = false;
    }

    // Opens level `level` straight away (as the level selection does) and runs the first frame.
    zarvello::GameManager& startLevel(int level) {
        zarvello::PlayerInfo::currentLevel = level;
        engine.start(); // the menu
        engine.scenes().load(zarvello::ProductInfo::SinglePlayer);
        frame(); // the menu's last frame; the level is switched in at its end
        frame(); // the level's first frame
        return gm();
    }
    zarvello::GameManager& gm() {
        auto* g = zarvello::GameManager::instance;
        EXPECT_NE(g, nullptr);
        return *g;
    }
    zarvello::PowerUpsManager& bar() {
        auto* b = gm().cardInventoryScript->gameObject().getComponent<zarvello::PowerUpsManager>();
        EXPECT_NE(b, nullptr);
        return *b;
    }
    const zarvello::card& shownCard() { return *gm().shownCard(); }
    platform::GameObject& table() {
        return *(zarvello::GameManager::isVerticalCard ? gm().CupsOnTheTableVertical
                                                       : gm().CupsOnTheTableHorizontal);
    }
    platform::GameObject& cup(char name) { return *gm().cards[static_cast<std::size_t>(name - '1')]; }
    std::string arrangement() { return gm().cardInventoryScript->inventoryText->text; }

    // Drags one cup onto an object and runs the frame that delivers the gesture.
    void dragOnto(platform::GameObject& cupObject, platform::GameObject& target) {
        platform::drag(engine, cupObject, target);
        frame();
    }
    void dragTo(platform::GameObject& cupObject, platform::Vec2 point) {
        platform::drag(engine, platform::centreOf(cupObject), point);
        frame();
    }
    // Drags the cups of the card on show into its order, one gesture a frame.
    void solveByDragging() {
        std::string id = shownCard().id;
        platform::GameObject& slots = table();
        for (std::size_t i = 0; i < id.size(); ++i)
            dragOnto(cup(id[i]), *slots.child(i));
    }
    void click(platform::Component& widget) {
        platform::click(engine, widget.gameObject());
        frame();
    }
    void pressBack() {
        engine.input().pressKey("escape");
        frame();
    }
    int pref(const std::string& key, int fallback = -99) { return prefs.getInt(key, fallback); }
};

} // namespace sptest
