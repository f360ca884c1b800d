#pragma once
// The real "MenuScene" (its profile box, the profile panels and the country detection) on an
// engine with the ui system, a memory preference store bound to the profile, a manual clock, the
// null audio device, the flag and avatar pictures registered by name, and a scripted geo-IP
// service. Frames are 1/60 s.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "core/PlayerInfo.h"
#include "core/ProductInfo.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThreadQueue.h"
#include "platform/engine/Scene.h"
#include "platform/geoip/GeoIpService.h"
#include "platform/prefs/MemoryPrefs.h"
#include "platform/render/ArtCatalog.h"
#include "platform/ui/Image.h"
#include "platform/ui/Sprite.h"
#include "platform/ui/UiSystem.h"
#include "scenes/SceneList.h"
#include "social/InitializeFlags.h"
#include "social/Profile.h"
#include "tests/support/SceneFixture.h"

namespace profiletest {

using zvtest::frameTime;

// A geo-IP service that answers from a script, one frame after each lookup (as a real answer
// would come back through the completion queue). An empty script answers "no connection". It
// counts lookups and how many were ever open at once.
class ScriptedGeoIp final : public platform::GeoIpService {
  public:
    explicit ScriptedGeoIp(platform::Engine& engine) : m_queue(engine) {}

    std::deque<platform::GeoIpAnswer> script;
    int lookups = 0;
    int open = 0;
    int mostOpen = 0;
    // While set, lookups stay unanswered (a slow service) until released.
    bool holdAnswers = false;

    [[nodiscard]] platform::PendingCall lookupCountry(Callback done) override {
        ++lookups;
        mostOpen = std::max(mostOpen, ++open);
        auto [call, state] = platform::PendingCall::make([this] { --open; });
        m_waiting.push_back({state, std::move(done)});
        if (!holdAnswers)
            m_queue.post([this] { answerOne(); });
        return std::move(call);
    }
    void release() {
        holdAnswers = false;
        m_queue.post([this] { answerOne(); });
    }
    std::string_view backendName() const override { return "scripted"; }
    std::string_view address() const override { return "http://geoip.test/json"; }

    static platform::GeoIpAnswer body(std::string text) {
        platform::GeoIpAnswer a;
        a.body = std::move(text);
        return a;
    }

  private:
    struct Waiting {
        std::shared_ptr<platform::PendingCall::State> state;
        Callback done;
    };
    void answerOne() {
        // Calls cancelled by their requester (a scene that went) are dropped unanswered.
        while (!m_waiting.empty() && m_waiting.front().state->cancelled)
            m_waiting.pop_front();
        if (m_waiting.empty())
            return;
        Waiting w = std::move(m_waiting.front());
        m_waiting.pop_front();
        platform::GeoIpAnswer answer;
        if (script.empty()) {
            answer.error = "could not connect";
        } else {
            answer = script.front();
            script.pop_front();
        }
        if (!w.state->complete())
            return;
        --open;
        w.done(answer);
    }
    platform::MainThreadQueue m_queue;
    std::deque<Waiting> m_waiting;
};

class ProfileFixture : public zvtest::SceneFixture {
  public:
    platform::SpriteLibrary library;
    ScriptedGeoIp geoip{engine};

    void SetUp() override {
        SceneFixture::SetUp();
        platform::setSprites(&library);
        platform::ArtCatalogDef art;
        art.deckSize = 0;
        platform::registerArt(library, art);
        zarvello::Profile::updateStats = false;
        zarvello::Profile::isFBConnected = false;
        engine.services().geoip = &geoip;
        engine.scenes().setBuildList({{zarvello::ProductInfo::MainMenu, zarvello::buildMenuScene}});
    }
    void TearDown() override {
        SceneFixture::TearDown();
        zarvello::Profile::updateStats = false;
        zarvello::Profile::isFBConnected = false;
        platform::setSprites(nullptr);
    }

    // Loads the menu (again, when one is open) and runs its first frame (start steps: the
    // detection's first request).
    void openMenu() {
        if (!engine.scenes().active()) {
            engine.start();
        } else {
            engine.scenes().load(0);
            frame(); // the old menu's last frame; the new one is switched in at its end
        }
        frame();
    }
    template <class T> T& component(const std::string& path) {
        T* c = find(path).getComponent<T>();
        EXPECT_NE(c, nullptr) << path;
        return *c;
    }
    void click(const std::string& path) {
        platform::click(engine, find(path));
        frame();
    }
    zarvello::Profile& menuBox() { return component<zarvello::Profile>("/Canvas/Home/Profile"); }
    zarvello::Profile& popUpBox() { return component<zarvello::Profile>("/Canvas/ProfilePopUp/Panel"); }
    zarvello::InitializeFlags& detection() { return component<zarvello::InitializeFlags>("/Canvas"); }
    int logged(const std::string& line) {
        int n = 0;
        for (const auto& l : log.lines())
            n += l == line;
        return n;
    }
    static std::string spriteOf(const platform::Image* image) {
        return image && image->sprite ? image->sprite->name : std::string();
    }
};

} // namespace profiletest
