// Render benchmarks (figures in docs/performance.md):
//   BM_TestBoardFrame  one 1920×1080 frame of the test board on the software renderer (offscreen
//                      backend): draw list + drawing, textures pre-scaled and cached.
//   BM_AllArtResident  every flag thumbnail and every picture of the catalogue loaded and drawn;
//                      reports resident memory (rss_MB) afterwards.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/render/RenderBackend.h"
#include "platform/render/TestBoard.h"
#include "platform/ui/Image.h"

using namespace platform;

namespace {

double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

std::unique_ptr<RenderBackend> offscreen(Engine& engine, SceneBuilder build) {
    WindowDef def;
    def.width = 1920;
    def.height = 1080;
    auto backend = makeRenderBackend("offscreen", def);
    engine.addSystem(&backend->system());
    engine.scenes().setBuildList({{"Bench", std::move(build)}});
    engine.start();
    engine.tick(1 / 60.0f);
    return backend;
}

void BM_TestBoardFrame(benchmark::State& state) {
    Engine engine;
    auto backend = offscreen(engine, [](Scene& s) { buildTestBoard(s); });
    // Moving the timer gauge a little makes every frame differ, so each one is drawn in full
    // (identical frames are skipped by design).
    Image* gauge = engine.find("/Board/Table/TimerFill")->getComponent<Image>();
    engine.tick(1 / 60.0f);
    bool flip = false;
    for (auto _ : state) {
        gauge->setFillAmount((flip = !flip) ? 0.69f : 0.7f);
        engine.tick(1 / 60.0f);
    }
    state.counters["framesDrawn"] = static_cast<double>(backend->framesDrawn());
}
BENCHMARK(BM_TestBoardFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_AllArtResident(benchmark::State& state) {
    for (auto _ : state) {
        Engine engine;
        WindowDef def;
        def.width = 1920;
        def.height = 1080;
        std::vector<std::string> names;
        SpriteLibrary library;
        def.library = &library;
        registerArt(library, def.art, &names); // the backend registers again into the same library
        auto backend = makeRenderBackend("offscreen", def);
        setSprites(&library);
        engine.addSystem(&backend->system());
        // Every picture once at its reference size (flags as they show in lists), spread over the canvas.
        engine.scenes().setBuildList({{"All", [&](Scene& s) {
                                           GameObject& root = s.create("All");
                                           for (std::size_t i = 0; i < names.size(); ++i) {
                                               auto sprite = library.get(names[i]);
                                               GameObject& o = root.addChild(names[i]);
                                               bool flag = names[i].rfind("flag/", 0) == 0;
                                               float w = flag ? 64 : static_cast<float>(sprite->width);
                                               float h = flag ? 48 : static_cast<float>(sprite->height);
                                               o.rect = RectTransform::fixed(
                                                   static_cast<float>((i * 97) % 1500),
                                                   static_cast<float>((i * 53) % 700), w, h);
                                               o.addComponent<Image>().sprite = sprite;
                                           }
                                       }}});
        engine.start();
        engine.tick(1 / 60.0f);
        state.counters["pictures"] = static_cast<double>(names.size());
        state.counters["rss_MB"] = residentMegabytes();
        setSprites(nullptr);
    }
}
BENCHMARK(BM_AllArtResident)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
