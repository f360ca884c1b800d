#pragma once
// One engine with the ui system and a one-scene build list; the scene is built by the test.
#include <gtest/gtest.h>

#include <functional>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/ui/Image.h"
#include "platform/ui/UiSystem.h"

namespace test {

constexpr float frameTime = 1.0f / 60.0f;

class UiFixture : public ::testing::Test {
  protected:
    platform::Log log;
    platform::Engine engine;
    platform::UiSystem ui{engine};

    void SetUp() override { platform::setLog(&log); }
    void TearDown() override { platform::setLog(nullptr); }

    // Builds the scene, starts it and runs one frame so every rect is laid out.
    void build(std::function<void(platform::Scene&)> builder) {
        engine.scenes().setBuildList({{"UiTest", std::move(builder)}});
        engine.start();
        frame();
    }
    void frame() { engine.tick(frameTime); }
    platform::GameObject& at(const char* path) {
        platform::GameObject* o = engine.find(path);
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }
};

// A child at a fixed place (x, y, w, h from the parent's top left) with a hit-catching image.
inline platform::GameObject& box(platform::GameObject& parent, const char* name, float x, float y, float w,
                                 float h, bool image = true) {
    auto& o = parent.addChild(name);
    o.rect = platform::RectTransform::fixed(x, y, w, h);
    if (image)
        o.addComponent<platform::Image>();
    return o;
}

} // namespace test
