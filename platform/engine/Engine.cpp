/*
 * Runs the frame loop and keeps track of which engine is current. tick() takes input, pumps and
 * component steps in a fixed order, working on one flat list of live components gathered from the
 * active and persistent scenes, then advances tweens and animators, lays out and draws.
 * Destruction waits in a queue until the end of the frame, because that list holds raw pointers.
 * The current engine is kept in a swappable context, which the constructor, start() and tick()
 * each point at their engine.
 */
#include "platform/engine/Engine.h"

#include <algorithm>

#include "platform/engine/Animator.h"
#include "platform/engine/EngineContext.h"
#include "platform/engine/Log.h"
#include "platform/engine/UrlOpener.h"

namespace platform {

namespace {
EngineContext s_processContext;
// Never null: useEngineContext() turns null into the process's own context, so readers need no
// check.
EngineContext* s_context = &s_processContext;
using Clock = std::chrono::steady_clock;
double microsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t).count();
}
} // namespace

void Application::openUrl(const std::string& url) {
    openedUrls.push_back(url);
    debugLog("open url: " + url);
    if (!opener) {
        debugLog("open url: nothing opens addresses on this backend");
        return;
    }
    std::string error;
    if (!opener->open(url, error))
        debugLog("open url: the system could not open it (" + error + ")");
}

void FrameStats::record(double step, double draw) {
    if (stepMicros.size() >= capacity) {
        // Both vectors lose their oldest entry together, so one index means the same frame in
        // each; at capacity 600, the 601st record pushes out the first.
        stepMicros.erase(stepMicros.begin());
        drawMicros.erase(drawMicros.begin());
    }
    stepMicros.push_back(step);
    drawMicros.push_back(draw);
}

Engine::Engine() : m_scenes(*this) {
    s_context->current = this;
    m_scenes.createPersistentScene();
}

Engine::~Engine() {
    Engine* previous = s_context->current;
    // Code that runs while the scenes unload may ask for Engine::current(), so this engine is made
    // current for the teardown. Another engine that was current is put back afterwards; if it was
    // this one, null is left instead of a dangling pointer.
    s_context->current = this;
    m_tweens.cancelAll();
    m_scenes.unloadAll();
    s_context->current = previous == this ? nullptr : previous;
}

Engine* Engine::current() {
    return s_context->current;
}

EngineContext& engineContext() {
    return *s_context;
}

EngineContext* useEngineContext(EngineContext* context) {
    EngineContext* previous = s_context;
    s_context = context ? context : &s_processContext;
    return previous;
}

LocalClock& Engine::clock() {
    return m_services.clock ? *m_services.clock : m_systemClock;
}

void Engine::removeSystem(EngineSystem* system) {
    m_systems.erase(std::remove(m_systems.begin(), m_systems.end(), system), m_systems.end());
}

int Engine::addPump(std::function<void()> pump) {
    int id = m_nextPump++;
    m_pumps.emplace_back(id, std::move(pump));
    return id;
}

void Engine::removePump(int id) {
    m_pumps.erase(std::remove_if(m_pumps.begin(), m_pumps.end(), [id](auto& p) { return p.first == id; }),
                  m_pumps.end());
}

void Engine::start() {
    s_context->current = this;
    m_scenes.load(0);
    m_scenes.endOfFrame();
}

// Walks depth first, an object's components before its children; an inactive object ends the walk
// for its whole subtree.
void Engine::collectLive(GameObject& object, std::vector<Component*>& out) {
    if (!object.activeInHierarchy())
        return;
    for (auto& c : object.components())
        if (c->lifecycle().created && !c->lifecycle().destroyed)
            out.push_back(c.get());
    for (auto& child : object.children())
        collectLive(*child, out);
}

void Engine::runStarts(std::vector<Component*>& live) {
    for (Component* c : live)
        if (!c->lifecycle().started && c->isActiveAndEnabled()) {
            // Set before the call, so onStart() cannot run twice even if it leads back here.
            c->lifecycle().started = true;
            c->onStart();
        }
}

void Engine::tick(float seconds) {
    s_context->current = this;
    auto frameStart = Clock::now();
    m_time.advance(seconds);
    if (m_services.clock)
        m_services.clock->frameElapsed(seconds);
    s_context->routine = {m_time.time(), m_time.unscaledTime(), m_time.frameCount()};

    m_input.beginFrame();
    for (auto* s : m_systems)
        s->dispatchInput(*this);
    for (std::size_t i = 0; i < m_pumps.size(); ++i)
        m_pumps[i].second();

    // One list per frame: components added during the frame begin next frame, and destruction is
    // deferred, so the pointers stay valid until the end of the frame.
    if (m_frameListVersion != GameObject::structureVersion()) {
        // The list outlives the frame and is rebuilt only when the structure version has changed
        // since the last build.
        m_frameList.clear();
        if (Scene* active = m_scenes.active())
            collectLive(active->root(), m_frameList);
        collectLive(m_scenes.persistent().root(), m_frameList);
        m_frameListVersion = GameObject::structureVersion();
    }

    runStarts(m_frameList);
    for (Component* c : m_frameList)
        if (c->isActiveAndEnabled() && c->lifecycle().started)
            c->update();
    // Does not ask for the enabled switch: the routines of a switched-off component keep resuming
    // while its object is active.
    for (Component* c : m_frameList)
        if (!c->lifecycle().destroyed && c->gameObject().activeInHierarchy() && !c->routines().empty())
            c->routines().resumeDue();
    for (Component* c : m_frameList)
        if (c->isActiveAndEnabled() && c->lifecycle().started)
            c->lateUpdate();

    m_tweens.step(m_time.deltaTime(), m_time.unscaledDeltaTime());
    for (std::size_t i = 0; i < m_animators.size(); ++i)
        if (m_animators[i]->isActiveAndEnabled())
            m_animators[i]->advance(m_time.deltaTime());

    for (auto* s : m_systems)
        s->layout(*this);
    double stepMicros = microsSince(frameStart);
    auto drawStart = Clock::now();
    for (auto* s : m_systems)
        s->draw(*this);
    double drawMicros = microsSince(drawStart);

    flushDestroyed();
    m_scenes.endOfFrame();
    // Time after drawing, spent on destruction and the scenes' end of frame, counts as step time:
    // with 2000 microseconds of drawing and 2300 since drawStart, 300 are added to the step.
    m_stats.record(stepMicros + (microsSince(drawStart) - drawMicros), drawMicros);
}

GameObject* Engine::find(std::string_view path) const {
    auto& scenes = const_cast<SceneManager&>(m_scenes);
    if (Scene* active = scenes.active())
        if (GameObject* o = active->find(path))
            return o;
    return scenes.persistent().find(path);
}

std::vector<GameObject*> Engine::roots() const {
    std::vector<GameObject*> out;
    auto& scenes = const_cast<SceneManager&>(m_scenes);
    if (Scene* active = scenes.active())
        for (auto& c : active->root().children())
            out.push_back(c.get());
    for (auto& c : scenes.persistent().root().children())
        out.push_back(c.get());
    return out;
}

void Engine::removeAnimator(Animator* animator) {
    m_animators.erase(std::remove(m_animators.begin(), m_animators.end(), animator), m_animators.end());
}

void Engine::queueDestroy(GameObject& object) {
    m_destroyQueue.emplace_back(&object);
}

void Engine::flushDestroyed() {
    // Taken out first, so a destroy queued from inside destroyNow() goes to the emptied member
    // queue for a later flush and cannot disturb this loop.
    auto queue = std::move(m_destroyQueue);
    m_destroyQueue.clear();
    for (auto& ref : queue) {
        GameObject* object = ref.get();
        // Already freed, for example along with a parent queued earlier or through a duplicate
        // entry.
        if (!object)
            continue;
        object->destroyNow();
        if (GameObject* parent = object->parent())
            parent->detachChild(object); // frees it and its children
    }
}

} // namespace platform
