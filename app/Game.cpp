#include "app/Game.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "app/AdsScript.h"
#include "app/Driver.h"
#include "app/SocialScript.h"
#include "app/StopSignals.h"
#include "board/Registration.h"
#include "core/PlayerInfo.h"
#include "core/ProductInfo.h"
#include "core/Registration.h"
#include "core/sound/GameClips.h"
#include "duel/Registration.h"
#include "duel/rules/DuelRules.h"
#include "economy/Registration.h"
#include "menus/Registration.h"
#include "platform/ads/HouseAdsSdk.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/backends/sdl/SdlUrlOpener.h"
#include "platform/backends/sdl/SdlWindowBackend.h"
#include "platform/codec/SdlImageCodec.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/geoip/HttpGeoIpService.h"
#include "platform/geoip/NullGeoIpService.h"
#include "platform/render/RenderBackend.h"
#include "platform/social/HttpSocialSdk.h"
#include "platform/social/OfflineSocialSdk.h"
#include "platform/ui/UiReflect.h"
#include "platform/ui/UiSystem.h"
#include "scenes/AdvertOverlays.h"
#include "scenes/Notice.h"
#include "scenes/Registration.h"
#include "scenes/SocialDialogs.h"
#include "social/Registration.h"

// The build chooses the backends: the desktop's SQLite store, SDL_mixer, libcurl and the room
// service; the browser page's IndexedDB store, its main-thread frame loop and no room service yet.
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "platform/prefs/BrowserPrefs.h"
#include "platform/room/NexoRoomClient.h"
#include "platform/web/NullWebClient.h"
#else
#include "nexo/server/Server.h"
#include "platform/audio/SdlAudioDevice.h"
#include "platform/prefs/SqlitePrefs.h"
#include "platform/room/NexoRoomClient.h"
#include "platform/room/RoomServiceLauncher.h"
#include "platform/web/CurlWebClient.h"
#endif

namespace zarvello {

#ifdef __EMSCRIPTEN__
// The driver zv_drive (below) hands the page's requests to; none unless the page has drive=1.
Driver* pageDriver = nullptr;
// The engine zv_back (below) presses the back key in.
platform::Engine* pageEngine = nullptr;

namespace {
// clang-format off
EM_JS(int, zv_page_room_address_size, (int port), {
    return lengthBytesUTF8((location.protocol === "https:" ? "wss://" : "ws://") + location.hostname + ":" + port + "/");
});
EM_JS(void, zv_page_room_address_copy, (int port, char* out, int size), {
    stringToUTF8((location.protocol === "https:" ? "wss://" : "ws://") + location.hostname + ":" + port + "/", out, size);
});
// clang-format on
// ws://<the page's host>:<port>/ (wss:// for a page served over https).
std::string pageRoomAddress(std::uint16_t port) {
    int size = zv_page_room_address_size(port);
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    zv_page_room_address_copy(port, text.data(), size + 1);
    text.resize(static_cast<std::size_t>(size));
    return text;
}
} // namespace

using PrefsStore = platform::SnapshotPrefs;
using WebBackend = platform::NullWebClient;
#else
using PrefsStore = platform::SqlitePrefs;
using WebBackend = platform::CurlWebClient;
#endif

struct Game::Impl {
    Settings settings;
    Launch launch;
    platform::Engine engine;
    std::unique_ptr<PrefsStore> prefs;
    platform::SystemClock systemClock;
    platform::ManualClock manualClock;
    std::unique_ptr<platform::AudioDevice> audio;
    platform::UiSystem ui{engine};
    std::unique_ptr<platform::RenderBackend> backend;
    // On the desktop an address (the store page of the rate prompt) opens in the player's browser.
    platform::SdlUrlOpener urlOpener;
#ifndef __EMSCRIPTEN__
    // The launcher outlives the client: an embedded service stops after its last client.
    platform::RoomServiceLauncher launcher;
#endif
    std::unique_ptr<platform::NexoRoomClient> room;
    // Outside services; declared after the engine, so they go before it.
    std::unique_ptr<WebBackend> web;
    platform::SdlImageCodec codec;
    // The dialogs outlive the social network that asks through them.
    std::unique_ptr<ui::SocialDialogs> socialDialogs;
    std::unique_ptr<platform::SocialSdk> social;
    platform::OfflineSocialSdk* offlineSocial = nullptr; // the stand-in, when it is the one
    // The advert overlays outlive the house adverts that draw through them.
    std::unique_ptr<ui::AdvertOverlays> adOverlays;
    std::unique_ptr<platform::HouseAdsSdk> ads;
    std::unique_ptr<platform::GeoIpService> geoip;

    Impl(Settings s, Launch l) : settings(std::move(s)), launch(std::move(l)) {}
    // The scenes go first: their components (the advert coordinator) still talk to the outside
    // services as they are destroyed, and the services are members destroyed before the engine.
    ~Impl() {
        engine.tweens().cancelAll();
        engine.scenes().unloadAll();
    }

    // The drawing backend: a window unless headless; headless draws nothing unless asked to
    // (screenshots need the offscreen renderer).
    std::string backendKind() const {
        if (!launch.backend.empty())
            return launch.backend;
        if (!launch.headless)
            return "sdl";
        return launch.screenshot.empty() ? "null" : "offscreen";
    }
    bool windowed() const {
        return backendKind() == "sdl";
    }

    void makeBackend() {
        platform::WindowDef def;
        def.width = settings.getInt("window.width", 1280);
        def.height = settings.getInt("window.height", 720);
        def.fullscreen = settings.getBool("window.fullscreen");
        def.software = settings.getBool("window.software");
        if (!windowed()) {
            def.width = 1920;
            def.height = 1080;
        }
#ifdef __EMSCRIPTEN__
        // The browser paces the frames (requestAnimationFrame); a sleep here would block the page.
        def.maxFps = 0;
#endif
        std::string kind = backendKind();
        backend =
            kind == "null" ? platform::makeNullRenderBackend(def) : platform::makeRenderBackend(kind, def);
        if (!backend) {
            platform::debugLog("render: the " + kind + " backend could not start; drawing nothing");
            backend = platform::makeNullRenderBackend(def);
        }
        engine.addSystem(&backend->system());
        if (std::string(backend->kind()) == "sdl")
            engine.app().opener = &urlOpener;
    }

    void setUp() {
        // The music loops are the longest work before the first frame; they are made beside the
        // rest of the start-up.
        sound::startMakingClips();
#ifdef __EMSCRIPTEN__
        // The page's log is the browser's console.
        platform::log().setEcho(true);
#else
        platform::log().setEcho(!launch.drive && std::getenv("ZARVELLO_LOG_ECHO") != nullptr);
#endif
        applyProductSettings();
#ifdef __EMSCRIPTEN__
        prefs = platform::openBrowserPrefs();
#else
        std::filesystem::path dataDir = settings.get("data.dir");
        prefs = std::make_unique<platform::SqlitePrefs>(dataDir / "prefs.db");
#endif
        if (!prefs->notice().empty())
            std::fprintf(stderr, "zarvello: %s\n", prefs->notice().c_str());
        if (launch.drive) {
            manualClock.set(systemClock.now());
            engine.services().clock = &manualClock;
        } else {
            engine.services().clock = &systemClock;
        }
        PlayerInfo::bind(prefs.get(), engine.services().clock);
        engine.services().prefs = prefs.get();

        bool wantAudio = settings.getBool("audio.enabled") && windowed();
#ifdef __EMSCRIPTEN__
        (void)wantAudio; // the page has no audio backend yet
        audio = std::make_unique<platform::NullAudioDevice>();
#else
        audio = wantAudio ? platform::openAudioDevice() : std::make_unique<platform::NullAudioDevice>();
#endif
        engine.services().audio = audio.get();
        engine.addPump([this] { audio->advance(engine.time().unscaledDeltaTime()); });

        if (launch.seed)
            engine.random().seed(*launch.seed);
        else
            engine.random().seed(
                static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));

        registerFolders();
        makeBackend();
        makeRoomClient();
        makeOutsideServices();
    }

    // Each folder's reflection tables and scene builders, in the order of the layers: what the
    // driver reaches by class name, and the scenes the engine can load.
    void registerFolders() {
        platform::registerUi();
        core::registerCore();
        board::registerBoard();
        duel::registerDuel();
        economy::registerEconomy();
        social::registerSocial();
        menus::registerMenus();
        scenes::registerScenes(engine.scenes());
    }

    void applyProductSettings() {
        ProductInfo::RateMeUrl = settings.get("store.url");
        ProductInfo::appID = settings.get("ads.appID");
        ProductInfo::bannerID = settings.get("ads.bannerID");
        ProductInfo::interstitialID = settings.get("ads.interstitialID");
        ProductInfo::appIDIOS = settings.get("ads.appIDIOS");
        ProductInfo::bannerIDIOS = settings.get("ads.bannerIDIOS");
        ProductInfo::interstitialIDIOS = settings.get("ads.interstitialIDIOS");
        ProductInfo::videoGameIdAndroid = settings.get("ads.videoGameIdAndroid");
        ProductInfo::videoGameIdIOS = settings.get("ads.videoGameIdIOS");
    }

    // With no configured room service the game uses the one on loopback, and starts one inside
    // this process when nothing answers there, so a second game on this machine can duel this one.
    // The client exists before the first scene, whose components may subscribe when enabled.
    void makeRoomClient() {
        auto port = static_cast<std::uint16_t>(settings.getInt("room.port", 9350));
#ifdef __EMSCRIPTEN__
        // The page uses the room service of the host that served it, on room.port, unless room.url
        // names another.
        std::string url = settings.get("room.url");
        if (url.empty())
            url = pageRoomAddress(port);
#else
        nexo::server::setServerLogSink([](std::string_view line) { platform::debugLog(line); });
        // The room service the game may start inside itself referees duels with the duel's rules.
        launcher.addRules(std::string(zarvello::duel::rulesName), std::string(zarvello::duel::rulesSource()));
        std::string url = launcher.resolve(settings.get("room.url"), port);
#endif
        platform::NexoRoomSettings roomSettings;
        roomSettings.url = url;
        roomSettings.caFile = settings.get("room.caFile");
        roomSettings.appId = settings.get("room.appId");
        roomSettings.region = settings.get("room.region");
        room = std::make_unique<platform::NexoRoomClient>(engine, roomSettings);
    }

    // The web worker and the codec are real; the geo-IP lookup asks geoip.url over the web worker
    // when it is set, and nobody otherwise. The social network is the HTTP graph client when a
    // graph host is set and the offline stand-in otherwise. The adverts are the game's own house
    // adverts, drawn in-game.
    void makeOutsideServices() {
        web = std::make_unique<WebBackend>(engine);
        socialDialogs = std::make_unique<ui::SocialDialogs>(engine);
        if (std::string host = settings.get("social.graphHost"); !host.empty()) {
            platform::HttpSocialSettings httpSettings;
            httpSettings.graphHost = host;
            httpSettings.appId = settings.get("social.appId");
            // The token is read when a login asks for it and kept in memory only.
            httpSettings.accessToken = [] {
                const char* token = std::getenv("ZV_SOCIAL_TOKEN");
                return std::string(token ? token : "");
            };
            auto http = std::make_unique<platform::HttpSocialSdk>(engine, *web, std::move(httpSettings));
            http->setDialogs(socialDialogs.get());
            social = std::move(http);
        } else {
            auto offline = std::make_unique<platform::OfflineSocialSdk>(engine, prefs.get(), &codec);
            offline->setDialogs(socialDialogs.get());
            offlineSocial = offline.get();
            social = std::move(offline);
        }
        adOverlays = std::make_unique<ui::AdvertOverlays>(engine);
        ads = std::make_unique<platform::HouseAdsSdk>(engine);
        ads->setView(adOverlays.get());
        std::string geoipUrl = settings.get("geoip.url");
        if (geoipUrl.empty())
            geoip = std::make_unique<platform::NullGeoIpService>(engine);
        else
            geoip = std::make_unique<platform::HttpGeoIpService>(*web, geoipUrl);
        platform::Services& services = engine.services();
        services.web = web.get();
        services.codec = &codec;
        services.social = social.get();
        services.ads = ads.get();
        services.geoip = geoip.get();
    }

    bool shouldStop(long long frames) {
        if (engine.app().quitRequested || stopRequested())
            return true;
        if (launch.frames > 0 && frames >= launch.frames)
            return true;
        if (!launch.quitOnScene.empty() && engine.scenes().active() &&
            engine.scenes().active()->name() == launch.quitOnScene && engine.frameCount() > 0)
            return true;
        return false;
    }

    // Headless without the driver: fixed 1/60 s frames paced to the wall clock.
    int runHeadless() {
        using clock = std::chrono::steady_clock;
        auto next = clock::now();
        std::string lastScene;
        for (long long frames = 0;; ++frames) {
            engine.tick(Driver::frameSeconds);
            std::string scene = engine.scenes().active() ? engine.scenes().active()->name() : "";
            if (scene != lastScene) {
                lastScene = scene;
                if (!launch.quitOnScene.empty() && scene == launch.quitOnScene) {
                    // One frame of the new scene runs before we stop.
                    engine.tick(Driver::frameSeconds);
                    return 0;
                }
                if (!launch.screenshot.empty() && scene == "MenuScene") {
                    // Let the menu's appearance settle, then write the picture and stop.
                    for (int i = 0; i < 30; ++i)
                        engine.tick(Driver::frameSeconds);
                    return screenshotAndQuit();
                }
            }
            if (shouldStop(frames + 1))
                return 0;
            next += std::chrono::microseconds(16667);
            auto now = clock::now();
            if (next > now)
                std::this_thread::sleep_until(next);
            else if (now - next > std::chrono::milliseconds(250))
                next = now; // fell far behind (a debugger, a slow machine): do not race to catch up
        }
    }

    int screenshotAndQuit() {
        if (auto shot = backend->screenshot(launch.screenshot); !shot.ok()) {
            std::fprintf(stderr, "zarvello: screenshot: %s\n", shot.message().c_str());
            return 1;
        }
        return 0;
    }

    // A window: real frame times (capped, so a stall does not leap the game ahead), paced by
    // present().
    std::chrono::steady_clock::time_point lastFrame = std::chrono::steady_clock::now();
    void windowFrame() {
        backend->pollEvents(engine);
        auto now = std::chrono::steady_clock::now();
        float dt = std::chrono::duration<float>(now - lastFrame).count();
        lastFrame = now;
        engine.tick(std::clamp(dt, 0.001f, 0.1f));
        backend->present(engine);
#ifdef __EMSCRIPTEN__
        reportScene();
#endif
    }

#ifdef __EMSCRIPTEN__
    // The page's driver (the page opened with drive=1).
    std::unique_ptr<Driver> driver;

    // The page's window.zarvello learns the frames drawn, the scene on screen and, per scene, when
    // its first frame was shown (milliseconds since the page started): what the browser tests wait
    // for.
    std::string reportedScene;
    void reportScene() {
        // clang-format off
        EM_ASM({ if (window.zarvello) window.zarvello.frames = $0; }, static_cast<double>(engine.frameCount()));
        // clang-format on
        std::string scene = engine.scenes().active() ? engine.scenes().active()->name() : "";
        if (scene == reportedScene)
            return;
        reportedScene = scene;
        // clang-format off
        EM_ASM({
            var page = window.zarvello;
            if (!page) return;
            page.scene = UTF8ToString($0);
            if (!(page.scene in page.firstFrames)) page.firstFrames[page.scene] = performance.now() - page.started;
        }, scene.c_str());
        // clang-format on
    }
#endif

    int runWindow() {
        lastFrame = std::chrono::steady_clock::now();
#ifdef __EMSCRIPTEN__
        // The browser calls each frame (requestAnimationFrame); this call does not return, and the
        // game stays alive with the page.
        emscripten_set_main_loop_arg([](void* impl) { static_cast<Impl*>(impl)->windowFrame(); }, this, 0, 1);
        return 0;
#else
        long long frames = 0;
        while (!shouldStop(frames)) {
            windowFrame();
            ++frames;
        }
        return 0;
#endif
    }

    int runDriver() {
        DriverHost host;
        host.engine = &engine;
        host.prefs = prefs.get();
        host.clock = &manualClock;
        host.realtime = launch.realtime;
        host.timeScale = launch.timeScale;
        host.social = [this](const std::string& request) {
            return driveOfflineSocial(offlineSocial, request);
        };
        host.ads = [this](const std::string& request) { return driveHouseAds(ads.get(), request); };
        if (backendKind() != "null")
            host.screenshot = [this](const std::string& file) { return backend->screenshot(file); };
#ifdef __EMSCRIPTEN__
        // In a page the requests come from window.zarvello.drive (app/web/index.html), one at a
        // time; the frames run only under them, as with --drive, and always at the wall clock's pace,
        // since the browser's events and the WebSocket's messages arrive between them. The page's
        // input events (real pointer and touch events) reach the game before each frame, and each
        // frame is shown on the canvas.
        host.realtime = true;
        host.beforeFrame = [this] { backend->pollEvents(engine); };
        host.afterFrame = [this] {
            backend->present(engine);
            reportScene();
        };
        driver = std::make_unique<Driver>(std::move(host));
        pageDriver = driver.get();
        reportScene();
        // clang-format off
        EM_ASM({ if (window.zarvello) window.zarvello.driven = true; });
        // clang-format on
        return 0;
#else
        Driver driver(std::move(host));
        return driver.run(std::cin, std::cout);
#endif
    }

    int run() {
        installStopSignals();
        setUp();
        engine.start();
#ifdef __EMSCRIPTEN__
        pageEngine = &engine;
#endif
        // Once, over the first scene: what the player must know about the saved progress.
        if (!prefs->notice().empty())
            ui::showNotice(engine, prefs->notice());
        if (launch.drive)
            return runDriver();
        if (windowed() && std::string(backend->kind()) == "sdl")
            return runWindow();
        if (windowed())
            std::fprintf(stderr, "zarvello: no window could be opened (%s); running headless instead\n",
                         platform::windowFailure().c_str());
        return runHeadless();
    }
};

Game::Game(Settings settings, Launch launch)
    : m(std::make_unique<Impl>(std::move(settings), std::move(launch))) {}
Game::~Game() = default;
int Game::run() {
    return m->run();
}

} // namespace zarvello

#ifdef __EMSCRIPTEN__
// The page's driver entry point (window.zarvello.drive calls it through ccall, asynchronously: a
// request that runs frames returns to the browser between them). The answer lives until the next
// call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zv_drive(const char* request) {
    static std::string answer;
    answer = zarvello::pageDriver
                 ? zarvello::pageDriver->handle(request)
                 : std::string(R"({"ok":false,"error":"the page was not opened with drive=1"})");
    return answer.c_str();
}

// The browser's back button or a phone's back gesture (app/web/index.html): the back key, in the
// next frame.
extern "C" EMSCRIPTEN_KEEPALIVE void zv_back() {
    if (zarvello::pageEngine)
        zarvello::pageEngine->input().pressKey("escape");
}
#endif
