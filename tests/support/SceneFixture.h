#pragma once
// The headless test kit: a device of the game without a window or a sound card, as the scene
// tests build it.
//
// HeadlessDevice is what one device has around its engine: a log, a preference store in memory,
// a manual clock (the engine moves it on with each frame) and the null audio device. SceneFixture
// is the base of a scene test with one device: the engine and its ui on those services, the log
// made the process's and the profile record bound to the store as a fresh install's, all undone
// in TearDown. A fixture sets its own build list (and anything else) after SceneFixture::SetUp().

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/PlayerInfo.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Scene.h"
#include "platform/prefs/MemoryPrefs.h"
#include "platform/ui/Event.h"
#include "platform/ui/UiSystem.h"

namespace zvtest {

constexpr float frameTime = 1.0f / 60.0f;

struct HeadlessDevice {
    explicit HeadlessDevice(platform::LocalDateTime start = {2026, 1, 1, 12, 0, 0}) : clock(start) {}

    platform::Log log;
    platform::MemoryPrefs prefs;
    platform::ManualClock clock;
    platform::NullAudioDevice audio;

    // Gives `engine` the store, the clock and the audio device.
    void serve(platform::Engine& engine) {
        engine.services().prefs = &prefs;
        engine.services().audio = &audio;
        engine.services().clock = &clock;
    }
    // Whether a line of the log holds `part`.
    bool logged(std::string_view part) const {
        for (const auto& line : log.lines())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
};

class SceneFixture : public ::testing::Test, public HeadlessDevice {
  public:
    explicit SceneFixture(platform::LocalDateTime start = {2026, 1, 1, 12, 0, 0}, std::uint64_t seed = 7)
        : HeadlessDevice(start), m_seed(seed) {}

    platform::Engine engine;
    platform::UiSystem ui{engine};

    void SetUp() override {
        platform::setLog(&log);
        zarvello::PlayerInfo::resetForTest();
        zarvello::PlayerInfo::bind(&prefs, &clock);
        zarvello::PlayerInfo::Init(); // a fresh install's profile
        platform::EventBase::resetTotalUnresolved();
        serve(engine);
        engine.random().seed(m_seed);
    }
    void TearDown() override {
        engine.scenes().unloadAll();
        zarvello::PlayerInfo::bind(nullptr, nullptr);
        zarvello::PlayerInfo::resetForTest();
        engine.time().setTimeScale(1);
        platform::setLog(nullptr);
    }

    void frame() { engine.tick(frameTime); }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            frame();
    }
    void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }
    // Frames until the condition holds: how many it took, or -1 after `limit`.
    int framesUntil(const std::function<bool()>& condition, int limit = 6000) {
        for (int i = 1; i <= limit; ++i) {
            frame();
            if (condition())
                return i;
        }
        return -1;
    }
    // The object at `path` of the active scene (a failure when there is none).
    platform::GameObject& find(const std::string& path) {
        platform::GameObject* o = engine.find(path);
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }

  private:
    std::uint64_t m_seed;
};

} // namespace zvtest
