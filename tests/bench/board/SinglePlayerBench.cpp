// One headless frame of "SinglePlayer" in play, with and without a cup drag in it, and a whole
// level 1 from the first frame to the end controls.
#include <benchmark/benchmark.h>

#include "board/CardsInventory.h"
#include "board/GameManager.h"
#include "board/PowerUpBar.h"
#include "core/PlayerInfo.h"
#include "core/ProductInfo.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/prefs/MemoryPrefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/UiSystem.h"
#include "scenes/SinglePlayerScene.h"

namespace {

using zarvello::GameManager;
using zarvello::PlayerInfo;
constexpr float frame = 1.0f / 60.0f;

// A complete game on in-memory preferences and a manual clock. Members are destroyed in reverse
// order, so ui and engine go before the clock, prefs and log they use. The log pointer and
// PlayerInfo are shared by the whole process, so two Levels must not be alive at once.
struct Level {
    platform::Log log;
    platform::MemoryPrefs prefs;
    platform::ManualClock clock;
    platform::Engine engine;
    platform::UiSystem ui{engine};

    explicit Level(int level) {
        platform::setLog(&log);
        PlayerInfo::resetForTest();
        PlayerInfo::bind(&prefs, &clock);
        PlayerInfo::Init();
        // Chosen before the engine starts, so that the scene comes up with this level.
        PlayerInfo::currentLevel = level;
        engine.services().prefs = &prefs;
        engine.services().clock = &clock;
        engine.scenes().setBuildList(
            {{zarvello::ProductInfo::SinglePlayer, zarvello::buildSinglePlayerScene}});
        engine.start();
        // The first frame runs here, so the frame benchmarks do not time it.
        engine.tick(frame);
    }
    ~Level() {
        // The scenes go while the store and log are still bound; only then are the shared pointers
        // cleared, before their targets die.
        engine.scenes().unloadAll();
        PlayerInfo::bind(nullptr, nullptr);
        platform::setLog(nullptr);
    }
    GameManager& gm() { return *GameManager::instance; }
};

void BM_FrameInPlay(benchmark::State& state) {
    Level level(25);
    for (auto _ : state) {
        level.engine.tick(frame);
        if (level.gm().timer < 10)
            level.gm().timer = 300; // stay in play however many iterations run
    }
    // A 0 here tells the reader that the game had stopped and the timings are not of play.
    state.counters["inPlay"] = GameManager::isGameStarted ? 1 : 0;
}
BENCHMARK(BM_FrameInPlay)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_FrameWithADrag(benchmark::State& state) {
    Level level(25);
    auto& gm = level.gm();
    platform::GameObject* home = gm.cardParentSlot[0];
    // Read once, so the target slot stays the same for the whole run.
    platform::GameObject* table =
        GameManager::isVerticalCard ? gm.CupsOnTheTableVertical : gm.CupsOnTheTableHorizontal;
    bool out = true;
    for (auto _ : state) {
        // Cup 1 back and forth between its home and the first table slot: a whole gesture a frame.
        platform::drag(level.engine, *gm.cards[0], out ? *table->child(0) : *home, 4);
        // Alternating makes every gesture a real move: out, home, out again, with no cups piling
        // up on the table.
        out = !out;
        level.engine.tick(frame);
        if (gm.timer < 10)
            gm.timer = 300;
    }
}
BENCHMARK(BM_FrameWithADrag)->Repetitions(5)->ReportAggregatesOnly(true);

// The Level is made inside the loop, so set-up and tear-down are part of the time and each
// iteration starts with empty preferences.
void BM_WholeLevelOne(benchmark::State& state) {
    for (auto _ : state) {
        Level level(1);
        platform::click(level.engine, level.gm()
                                          .cardInventoryScript->gameObject()
                                          .getComponent<zarvello::PowerUpsManager>()
                                          ->autoFillPowerUpButton->gameObject());
        int frames = 0;
        // The cap of 2000 frames, about 33 seconds of game time, ends a level that never finishes;
        // a counter of 2000 hints at that.
        while (!level.gm().levelCompletedUiButtons[0]->activeSelf() && frames < 2000) {
            level.engine.tick(frame);
            ++frames;
        }
        state.counters["frames"] = frames;
    }
}
BENCHMARK(BM_WholeLevelOne)->Unit(benchmark::kMillisecond);

} // namespace
