#pragma once
// The engine: owns scenes, time, input, tweens and the platform services, and runs the frame.
//
// A frame: input and pointer events → room-service and web completions → start steps → per-frame
// steps → routines whose wait ended → late steps → tweens and animations → layout → draw → end of
// frame (deferred destruction, scene switches).

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Clock.h"
#include "platform/engine/EventHub.h"
#include "platform/engine/Input.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/engine/Tween.h"

namespace platform {

class Prefs;
class AudioDevice;
class Animator;
class RoomClient;
class SocialSdk;
class AdsSdk;
class WebClient;
class ImageCodec;
class GeoIpService;
class UrlOpener;

// A part of the frame that another layer supplies (the ui event system, the layout step, a
// renderer). Every hook is optional.
class EngineSystem {
  public:
    virtual ~EngineSystem() = default;
    virtual void dispatchInput(Engine&) {}
    virtual void layout(Engine&) {}
    virtual void draw(Engine&) {}
};

// Services that game code reaches through the engine; the app creates them, tests substitute fakes.
// Each outside service lives in its own platform/ folder with its interface and a null backend, and
// delivers its completions on the main thread through a pump (docs/architecture.md). The engine
// owns none of them: whoever sets a slot keeps the service alive while the engine runs.
struct Services {
    Prefs* prefs = nullptr;
    AudioDevice* audio = nullptr;
    LocalClock* clock = nullptr;
    RoomClient* room = nullptr;    // the room-service client (platform/room)
    SocialSdk* social = nullptr;   // the social-network SDK (platform/social)
    AdsSdk* ads = nullptr;         // the advertising SDKs (platform/ads)
    WebClient* web = nullptr;      // web requests (platform/web)
    ImageCodec* codec = nullptr;   // PNG and JPEG decode, JPEG encode (platform/codec)
    GeoIpService* geoip = nullptr; // the country of this device's address (platform/geoip)
};

// Quit, open an address, keep the screen awake. The backends act on what is recorded here; an
// address goes to `opener` when the backend set one (the desktop's browser) and is always recorded
// in `openedUrls` and the log.
struct Application {
    bool quitRequested = false;
    std::vector<std::string> openedUrls;
    bool keepScreenAwake = false;
    UrlOpener* opener = nullptr; // not owned; null: nothing can open an address here

    void quit() { quitRequested = true; }
    void openUrl(const std::string& url);
};

struct FrameStats {
    // CPU microseconds of the last frames: steps (everything but draw) and drawing.
    std::vector<double> stepMicros, drawMicros;
    std::size_t capacity = 600;
    void record(double step, double draw);
};

class Engine {
  public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine whose frame is running (or the last one made). Components use gameObject().engine()
    // instead; this is for static records and free helpers.
    static Engine* current();

    SceneManager& scenes() { return m_scenes; }
    Time& time() { return m_time; }
    Input& input() { return m_input; }
    TweenRunner& tweens() { return m_tweens; }
    Random& random() { return m_random; }
    Application& app() { return m_app; }
    Services& services() { return m_services; }
    // What happened in the game, published and subscribed to by type (core/GameEvents.h).
    EventHub& events() { return m_events; }
    LocalClock& clock();
    FrameStats& stats() { return m_stats; }

    void addSystem(EngineSystem* system) { m_systems.push_back(system); }
    void removeSystem(EngineSystem* system);
    // Functions run in the completions step of every frame (room client, web worker queues).
    int addPump(std::function<void()> pump);
    void removePump(int id);

    // Loads the first scene of the build list (index 0) and makes it live.
    void start();
    // Runs one frame of `seconds` of unscaled time.
    void tick(float seconds);
    long long frameCount() const { return m_time.frameCount(); }

    // Finds an object by path in the active scene, then among the persistent objects.
    GameObject* find(std::string_view path) const;
    // Every root object: the active scene's, then the persistent ones.
    std::vector<GameObject*> roots() const;

    // Animators advance in the animation step; they register while enabled.
    void addAnimator(Animator* animator) { m_animators.push_back(animator); }
    void removeAnimator(Animator* animator);

    // Deferred destruction queue (GameObject::destroy).
    void queueDestroy(GameObject& object);
    void flushDestroyed();

  private:
    void runStarts(std::vector<Component*>& live);
    void collectLive(GameObject& object, std::vector<Component*>& out);

    SceneManager m_scenes;
    Time m_time;
    Input m_input;
    TweenRunner m_tweens;
    Random m_random;
    Application m_app;
    Services m_services;
    EventHub m_events;
    SystemClock m_systemClock;
    FrameStats m_stats;
    std::vector<EngineSystem*> m_systems;
    std::vector<std::pair<int, std::function<void()>>> m_pumps;
    int m_nextPump = 1;
    std::vector<Ref<GameObject>> m_destroyQueue;
    std::vector<Component*> m_frameList;
    std::uint64_t m_frameListVersion = 0;
    std::vector<Animator*> m_animators;
};

} // namespace platform
