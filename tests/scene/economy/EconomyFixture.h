#pragma once
// The real "MenuScene" (with the shop, the free rewards and the rate prompt) and the real
// "SinglePlayer", on an engine with the ui system, a memory preference store bound to the profile,
// a manual clock, the null audio device and the house-advert stand-in drawing through the game's
// overlays. Frames are 1/60 s; clicks go through the ui system.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/PlayerInfo.h"
#include "core/ProductInfo.h"
#include "economy/AdsManager.h"
#include "economy/FreePointsScript.h"
#include "economy/RatePopUp.h"
#include "economy/Registration.h"
#include "platform/ads/HouseAdsSdk.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/prefs/MemoryPrefs.h"
#include "platform/ui/Event.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "scenes/AdvertOverlays.h"
#include "scenes/SceneList.h"
#include "scenes/SinglePlayerScene.h"
#include "tests/support/SceneFixture.h"

namespace ecotest {

class EconomyFixture : public zvtest::SceneFixture {
  public:
    EconomyFixture() : SceneFixture({2026, 12, 23, 10, 30, 20}) {}
    // Declared after the engine, so they go before it (the scenes are unloaded in TearDown).
    zarvello::ui::AdvertOverlays overlays{engine};
    platform::HouseAdsSdk ads{engine};

    void SetUp() override {
        SceneFixture::SetUp();
        zarvello::economy::registerEconomy();
        zarvello::AdsManager::rewardPlayer = false;
        ads.setView(&overlays);
        engine.services().ads = &ads;
        engine.scenes().setBuildList({
            {zarvello::ProductInfo::SplashScene, [](platform::Scene&) {}},
            {zarvello::ProductInfo::MainMenu, zarvello::buildMenuScene},
            {zarvello::ProductInfo::SinglePlayer, zarvello::buildSinglePlayerScene},
        });
    }
    void TearDown() override {
        engine.scenes().unloadAll();
        EXPECT_EQ(zarvello::AdsManager::instance, nullptr);
        EXPECT_EQ(zarvello::FreePointsScript::instance, nullptr);
        SceneFixture::TearDown();
    }

    // Loads a scene and runs until it has had its first whole frame.
    void load(const std::string& name) {
        if (!engine.scenes().active())
            engine.start();
        engine.scenes().load(name);
        frame();
        frame();
        ASSERT_EQ(engine.scenes().active()->name(), name);
    }
    void openMenu() { load(zarvello::ProductInfo::MainMenu); }

    bool shown(const std::string& path) {
        platform::GameObject* o = engine.find(path);
        return o && o->activeInHierarchy();
    }
    std::string textAt(const std::string& path) {
        auto* t = find(path).getComponent<platform::Text>();
        EXPECT_NE(t, nullptr) << path;
        return t ? t->text : "";
    }
    // A click through the event system on a shown, topmost object, then the frame that delivers it.
    void click(const std::string& path) {
        platform::GameObject& o = find(path);
        ASSERT_TRUE(o.activeInHierarchy()) << path << " is hidden";
        ui.layout(engine); // as the event system does before it hit-tests
        platform::GameObject* hit = platform::hitTest(engine, platform::centreOf(o));
        ASSERT_TRUE(hit && hit->isDescendantOf(&o))
            << path << " is covered by " << (hit ? hit->path() : "nothing");
        platform::click(engine, o);
        frame();
    }
    int pref(const std::string& key, int fallback = -99) { return prefs.getInt(key, fallback); }
    // A restart as the profile sees it: the menu goes and the profile is read back from the store.
    void restart() {
        if (engine.scenes().active())
            load(zarvello::ProductInfo::SplashScene);
        zarvello::PlayerInfo::resetForTest();
        zarvello::PlayerInfo::Init();
    }
};

} // namespace ecotest
