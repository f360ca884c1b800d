#pragma once
// A tiny test scene for the physics layer: an engine on the null backend (no render, audio or
// services), an empty live scene, and a world; objects are placed by their centre in canvas pixels.
#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/physics/PhysicsBody.h"
#include "platform/physics/PhysicsWorld.h"

namespace test {

struct PhysicsFixture : ::testing::Test {
    platform::Log log;
    platform::Engine engine;
    std::unique_ptr<platform::PhysicsWorld> world;

    void SetUp() override {
        platform::setLog(&log);
        engine.scenes().setBuildList({{"PhysicsTest", [](platform::Scene&) {}}});
        engine.start();
        makeWorld({});
    }
    void TearDown() override {
        world.reset();
        platform::setLog(nullptr);
    }
    void makeWorld(const platform::PhysicsWorldDef& def) {
        world.reset();
        world = std::make_unique<platform::PhysicsWorld>(engine, def);
    }
    platform::Scene& scene() { return *engine.scenes().active(); }

    // An object of size w×h centred at (x, y).
    platform::GameObject& place(const char* name, float x, float y, float w, float h) {
        auto& object = scene().create(name);
        object.rect = platform::RectTransform::fixed(x, y, w, h, {0, 0}, {0.5f, 0.5f});
        return object;
    }
    template <class Body = platform::PhysicsBody>
    Body& addBody(platform::GameObject& object, platform::BodyType type,
                  platform::ColliderShape shape = platform::ColliderShape::box) {
        auto& body = object.addComponent<Body>();
        body.type = type;
        body.shape = shape;
        return body;
    }
    // The floor of the scene: a static box whose top is at y = 980.
    platform::GameObject& floor() {
        auto& object = place("Floor", 960, 1000, 1800, 40);
        addBody(object, platform::BodyType::staticBody);
        return object;
    }
    void frames(int n, float seconds = 1.0f / 60) {
        for (int i = 0; i < n; ++i)
            engine.tick(seconds);
    }
    static platform::Vec2 at(const platform::GameObject& object) {
        platform::Vec3 p = object.position();
        return {p.x, p.y};
    }
};

} // namespace test
