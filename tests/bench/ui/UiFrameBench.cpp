// A headless frame (Engine::tick with the ui system) of a menu-sized scene: 2,000 objects, 300
// widgets (100 buttons with a label, 100 images, 100 texts), ten layout groups, a scroll view and a
// few controllers with a per-frame step. Every tick is timed on its own; the counters give the
// median and p99 in microseconds (the mean hides nothing here, but the goal is on the median).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Object.h"
#include "platform/ui/Button.h"
#include "platform/ui/GridLayoutGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"

using namespace platform;

namespace {

class Ticker : public Component {
  public:
    Text* label = nullptr;
    int frames = 0;
    void update() override {
        if (++frames % 60 == 0 && label)
            label->text = std::to_string(frames / 60);
    }
};

int s_objects = 0;

GameObject& add(GameObject& parent, const std::string& name, Rect r) {
    ++s_objects;
    auto& o = parent.addChild(name);
    o.rect = RectTransform::fixed(r.x, r.y, r.w, r.h);
    return o;
}

void buildMenu(Scene& s) {
    s_objects = 0;
    auto& canvas = add(s.root(), "Canvas", {0, 0, 1920, 1080});
    canvas.rect = RectTransform::stretch();
    // Ten panels with a layout group each, ten buttons per panel (image, button, label).
    for (int p = 0; p < 10; ++p) {
        auto& panel = add(canvas, "Panel" + std::to_string(p), {p * 190.0f, 0, 180, 1000});
        if (p % 3 == 0)
            panel.addComponent<GridLayoutGroup>().cellSize = {80, 80};
        else
            panel.addComponent<VerticalLayoutGroup>().spacing = 4;
        for (int b = 0; b < 10; ++b) {
            auto& button = add(panel, "Button" + std::to_string(b), {0, 0, 170, 90});
            button.addComponent<Image>();
            button.addComponent<Button>();
            auto& label = add(button, "Label", {0, 0, 170, 90});
            label.addComponent<Text>().text = "Play";
        }
    }
    // A scroll view with 100 images.
    auto& view = add(canvas, "Scroll", {0, 1000, 1920, 80});
    view.addComponent<Image>();
    auto& content = add(view, "Content", {0, 0, 10000, 80});
    content.addComponent<HorizontalLayoutGroup>().spacing = 10;
    auto& scroll = view.addComponent<ScrollRect>();
    scroll.content = &content;
    scroll.vertical = false;
    for (int i = 0; i < 100; ++i)
        add(content, "Item" + std::to_string(i), {0, 0, 90, 80}).addComponent<Image>();
    // 100 texts in nested decoration, and plain containers up to 2,000 objects.
    auto& texts = add(canvas, "Texts", {0, 0, 1920, 1080});
    for (int i = 0; i < 100; ++i) {
        auto& holder = add(texts, "Holder" + std::to_string(i), {i * 19.0f, 500, 19, 40});
        auto& t = add(holder, "Text", {0, 0, 19, 40});
        t.addComponent<Text>().text = "Coins " + std::to_string(i);
        if (i % 10 == 0)
            holder.addComponent<Ticker>().label = t.getComponent<Text>();
    }
    auto& deco = add(canvas, "Decoration", {0, 0, 1920, 1080});
    GameObject* at = &deco;
    int chain = 0;
    while (s_objects < 2000) {
        // Chains of five nested containers: depth like a real menu's.
        at = chain++ % 5 == 0 ? &deco : at;
        at = &add(*at, "Node", {1, 1, 10, 10});
    }
}

void BM_UiFrame(benchmark::State& state) {
    Engine engine;
    UiSystem ui(engine);
    engine.scenes().setBuildList({{"Menu", buildMenu}});
    engine.start();
    for (int i = 0; i < 10; ++i)
        engine.tick(1.0f / 60);
    std::vector<double> micros;
    micros.reserve(1 << 16);
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        engine.tick(1.0f / 60);
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["objects"] = s_objects;
}
BENCHMARK(BM_UiFrame)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The same scene with one click (press and release on a button) in every frame.
void BM_UiFrameWithClick(benchmark::State& state) {
    Engine engine;
    UiSystem ui(engine);
    engine.scenes().setBuildList({{"Menu", buildMenu}});
    engine.start();
    engine.tick(1.0f / 60);
    GameObject* button = engine.find("/Canvas/Panel4/Button3");
    int clicks = 0;
    button->getComponent<Button>()->onClick.addListener([&] { ++clicks; });
    for (auto _ : state) {
        click(engine, *button);
        engine.tick(1.0f / 60);
    }
    if (clicks != static_cast<int>(state.iterations()))
        state.SkipWithError("clicks went missing");
}
BENCHMARK(BM_UiFrameWithClick)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {
// The same scene without the ui system: the engine's own share of the frame.
void BM_EngineFrameWithoutUi(benchmark::State& state) {
    Engine engine;
    engine.scenes().setBuildList({{"Menu", buildMenu}});
    engine.start();
    for (auto _ : state)
        engine.tick(1.0f / 60);
}
BENCHMARK(BM_EngineFrameWithoutUi)->Unit(benchmark::kMicrosecond);
} // namespace
