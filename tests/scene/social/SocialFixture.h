#pragma once
// The real splash and menu scenes with a real social network behind the account: the HTTP graph
// client against local test servers, or the offline stand-in with its dialogs. One fixture can run
// the game several times over the same preference store (a "next run").
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "core/GameEvents.h"
#include "core/PlayerInfo.h"
#include "core/Registration.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/codec/Base64.h"
#include "platform/codec/SdlImageCodec.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/prefs/MemoryPrefs.h"
#include "platform/social/HttpSocialSdk.h"
#include "platform/social/OfflineSocialSdk.h"
#include "platform/ui/Event.h"
#include "platform/ui/UiSystem.h"
#include "platform/web/CurlWebClient.h"
#include "scenes/SceneList.h"
#include "scenes/SocialDialogs.h"
#include "social/FacebookScript.h"
#include "social/Profile.h"
#include "tests/support/SceneFixture.h"

namespace test {

struct SocialFixture : ::testing::Test, zvtest::HeadlessDevice {
    SocialFixture() : HeadlessDevice({2026, 12, 23, 10, 30, 0}) {}
    platform::SdlImageCodec codec;

    // One run of the game; destroyed in reverse order (the social network before its dialogs).
    struct Run {
        platform::Engine engine;
        platform::UiSystem ui{engine};
        platform::CurlWebClient web{engine};
        zarvello::ui::SocialDialogs dialogs{engine};
        std::unique_ptr<platform::SocialSdk> social;
        platform::OfflineSocialSdk* offline = nullptr;
        std::vector<platform::ScopedConnection> subscriptions;
    };
    // What the account published, over every run.
    int connected = 0, invited = 0;
    std::vector<bool> shares; // isBonusShare of each share published
    std::unique_ptr<Run> run;

    void SetUp() override {
        platform::setLog(&log);
        zarvello::PlayerInfo::resetForTest();
        zarvello::PlayerInfo::bind(&prefs, &clock);
        platform::EventBase::resetTotalUnresolved();
    }
    void TearDown() override {
        stop();
        zarvello::PlayerInfo::bind(nullptr, nullptr);
        zarvello::PlayerInfo::resetForTest();
        platform::setLog(nullptr);
    }

    // Starts the game with the HTTP client on `graphHost`, the token coming from `token`; with an
    // `appId`, a login checks that the token is that application's.
    void startHttp(const std::string& graphHost, std::string token = "tok-SECRET-1234",
                   std::string appId = "") {
        start([&](Run& r) {
            platform::HttpSocialSettings settings;
            settings.graphHost = graphHost;
            settings.appId = appId;
            settings.accessToken = [token] { return token; };
            auto http = std::make_unique<platform::HttpSocialSdk>(r.engine, r.web, settings);
            http->setDialogs(&r.dialogs);
            r.social = std::move(http);
        });
    }
    void startOffline() {
        start([&](Run& r) {
            auto offline = std::make_unique<platform::OfflineSocialSdk>(r.engine, &prefs, &codec);
            offline->setDialogs(&r.dialogs);
            r.offline = offline.get();
            r.social = std::move(offline);
        });
    }
    void start(const std::function<void(Run&)>& makeSocial) {
        stop();
        zarvello::FacebookScript::isDataRequested = false; // a new process
        zarvello::Profile::isFBConnected = false;
        zarvello::PlayerInfo::resetForTest();
        run = std::make_unique<Run>();
        makeSocial(*run);
        auto& services = run->engine.services();
        serve(run->engine);
        services.web = &run->web;
        services.codec = &codec;
        services.social = run->social.get();
        auto& events = run->engine.events();
        run->subscriptions.push_back(
            events.subscribe<zarvello::SocialConnected>([this](const auto&) { ++connected; }));
        run->subscriptions.push_back(
            events.subscribe<zarvello::SocialInvited>([this](const auto&) { ++invited; }));
        run->subscriptions.push_back(events.subscribe<zarvello::SocialShared>(
            [this](const zarvello::SocialShared& e) { shares.push_back(e.isBonusShare); }));
        run->engine.random().seed(11);
        run->engine.scenes().setBuildList(zarvello::buildList());
        run->engine.start();
        ASSERT_TRUE(until([&] { return scene() == "MenuScene"; })) << "the menu never came";
    }
    void stop() { run.reset(); }

    platform::Engine& engine() { return run->engine; }
    std::string scene() { return engine().scenes().active() ? engine().scenes().active()->name() : ""; }
    zarvello::FacebookScript& account() { return *zarvello::FacebookScript::instance; }

    // Frames until `done` holds, with a little wall time between them for the web worker; bounded
    // by wall time so a broken client fails the test instead of hanging it.
    bool until(const std::function<bool()>& done, double wallSeconds = 30) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
        while (std::chrono::steady_clock::now() < end) {
            engine().tick(1.0f / 60);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            engine().tick(1.0f / 60);
    }
    bool logged(std::string_view needle) { return log.contains(needle); }
    int count(std::string_view needle) {
        int n = 0;
        for (const auto& line : log.lines())
            n += line.find(needle) != std::string::npos;
        return n;
    }
    bool pictureDone() { return logged("Loading profile pic"); }
    int fbConnect() { return prefs.getInt("FB_Connect", 0); }
    std::string cachedPicture() { return prefs.getString("FBProfilePic", ""); }

    std::string jpeg(std::string_view owner) {
        auto bytes = codec.encodeJpeg(*platform::OfflineSocialSdk::generatedPicture(owner), 90);
        EXPECT_TRUE(bytes.ok());
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }
};

} // namespace test
