// The flag picker on the offscreen backend (the software renderer) at 1920×1080:
//   BM_FlagPickerOpen/warm  the frame that opens the picker: the row of 249 flag buttons built,
//                           laid out and drawn, flag textures already cached (a second opening)
//   BM_FlagPickerOpen/cold  the same in a fresh renderer (empty texture cache: the panel's
//                           pictures rasterised, the fonts opened, the flags on show decoded)
//   BM_FlagPickerOpen/2     only the flags cold: the panel drawn before, then the row shows and
//                           the flags on show are decoded and scaled
//   BM_FlagPickerScroll     one frame while the row scrolls (its position changes every frame)
// The openings also count their slowest single frame (slowestMs); the "_max" row gives the slowest
// repetition and the slowest opening of all.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "core/PlayerInfo.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/prefs/MemoryPrefs.h"
#include "platform/render/RenderBackend.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/UiSystem.h"
#include "scenes/ProfilePanels.h"
#include "scenes/Widgets.h"

namespace {

using zarvello::PlayerInfo;
constexpr float frame = 1.0f / 60.0f;

struct Picker {
    platform::Log log;
    platform::MemoryPrefs prefs;
    platform::ManualClock clock;
    platform::Engine engine;
    platform::UiSystem ui{engine};
    std::unique_ptr<platform::RenderBackend> backend;
    platform::GameObject* panel = nullptr;

    Picker() {
        platform::setLog(&log);
        PlayerInfo::resetForTest();
        PlayerInfo::bind(&prefs, &clock);
        PlayerInfo::Init();
        PlayerInfo::flagName = "PK";
        engine.services().prefs = &prefs;
        engine.services().clock = &clock;
        newBackend();
        engine.scenes().setBuildList({{"Bench", [this](platform::Scene& s) {
                                           auto& root = zarvello::ui::canvas(s);
                                           zarvello::ui::image(s, root, {.name = "Background"});
                                           panel = &zarvello::profileui::flagPicker(s, root);
                                       }}});
        engine.start();
        engine.tick(frame);
    }
    ~Picker() {
        engine.scenes().unloadAll();
        PlayerInfo::bind(nullptr, nullptr);
        platform::setLog(nullptr);
    }
    void newBackend() {
        platform::WindowDef def;
        def.width = 1920;
        def.height = 1080;
        if (backend)
            engine.removeSystem(&backend->system());
        backend = platform::makeRenderBackend("offscreen", def);
        engine.addSystem(&backend->system());
    }
    // A fresh menu scene with the picker closed (its row not built yet).
    void reload() {
        engine.scenes().load(0);
        engine.tick(frame);
        engine.tick(frame);
    }
};

// Arg 0: warm; 1: cold (a fresh renderer); 2: only the flags cold (the panel, its texts and
// buttons drawn once before, the row hidden; then the row shows).
void BM_FlagPickerOpen(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    Picker picker;
    picker.panel->setActive(true);
    picker.engine.tick(frame); // the textures of the flags on show are cached
    double slowest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        picker.reload();
        platform::GameObject* row = picker.engine.find("/Canvas/FlagPicker/Panel/Flags/Row");
        if (kind != 0)
            picker.newBackend();
        if (kind == 2) {
            row->setActive(false);
            picker.panel->setActive(true);
            picker.engine.tick(frame);
        }
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        picker.panel->setActive(true);
        row->setActive(true);
        picker.engine.tick(frame);
        slowest = std::max(
            slowest,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["slowestMs"] = slowest;
    state.SetLabel(kind == 0 ? "warm" : kind == 1 ? "cold" : "flags cold");
}

double maxOf(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}
BENCHMARK(BM_FlagPickerOpen)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("max", maxOf)
    ->ReportAggregatesOnly(true);

void BM_FlagPickerScroll(benchmark::State& state) {
    Picker picker;
    picker.panel->setActive(true);
    picker.engine.tick(frame);
    auto* scroll = picker.engine.find("/Canvas/FlagPicker/Panel/Flags")->getComponent<platform::ScrollRect>();
    float x = 0, step = 0.002f; // about 63 px a frame: a brisk swipe
    for (auto _ : state) {
        x += step;
        if (x > 1 || x < 0)
            step = -step, x += 2 * step;
        scroll->setHorizontalNormalizedPosition(x);
        picker.engine.tick(frame);
    }
    state.counters["framesDrawn"] = static_cast<double>(picker.backend->framesDrawn());
}
BENCHMARK(BM_FlagPickerScroll)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
