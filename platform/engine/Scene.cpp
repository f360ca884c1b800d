/*
 * Keeps trees of game objects and swaps one tree for another at a fixed point in the frame. Load
 * requests only record what is wanted; endOfFrame() acts on it, building a scene through its
 * build-list entry and handing it to switchTo(), which tears down the old tree before the new one
 * goes live. The persistent scene stands apart from that swap, so it must be created before
 * anything is moved into it.
 */
#include "platform/engine/Scene.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace platform {

Scene::Scene(Engine& engine, std::string name, int buildIndex)
    : m_engine(engine), m_name(std::move(name)), m_buildIndex(buildIndex),
      m_root(std::make_unique<GameObject>("<" + m_name + ">")) {
    m_root->attachToScene(this);
}

Scene::~Scene() = default;

GameObject& Scene::create(std::string name, GameObject* parent) {
    return (parent ? *parent : *m_root).addChild(std::move(name));
}

// Walks one path part per turn: "/A/B" looks up "A" under the root, then "B" under A. An empty
// part ends the walk, so "/A/" yields A, while "" and "/" never leave the hidden root and yield
// nullptr.
GameObject* Scene::find(std::string_view path) const {
    const GameObject* at = m_root.get();
    std::size_t i = 0;
    if (!path.empty() && path[0] == '/')
        i = 1;
    while (i <= path.size() && at) {
        std::size_t slash = path.find('/', i);
        std::string_view part =
            path.substr(i, slash == std::string_view::npos ? std::string_view::npos : slash - i);
        if (part.empty())
            break;
        at = at->findChild(part);
        if (slash == std::string_view::npos)
            break;
        i = slash + 1;
    }
    return at == m_root.get() ? nullptr : const_cast<GameObject*>(at);
}

// ---- SceneManager -----------------------------------------------------------------------------

int SceneManager::indexOf(std::string_view name) const {
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].name == name)
            return static_cast<int>(i);
    return -1;
}

bool SceneManager::load(std::string_view name) {
    int index = indexOf(name);
    if (index < 0) {
        debugLog("error: no scene named \"" + std::string(name) + "\" in the build list");
        return false;
    }
    // A later request in the same frame overwrites this one.
    m_pendingLoad = index;
    return true;
}

bool SceneManager::load(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(m_entries.size())) {
        debugLog("error: no scene with build index " + std::to_string(buildIndex));
        return false;
    }
    m_pendingLoad = buildIndex;
    return true;
}

std::shared_ptr<AsyncLoad> SceneManager::loadAsync(int buildIndex) {
    auto op = std::make_shared<AsyncLoad>();
    op->buildIndex = buildIndex;
    if (buildIndex < 0 || buildIndex >= static_cast<int>(m_entries.size())) {
        debugLog("error: no scene with build index " + std::to_string(buildIndex));
        return op;
    }
    m_async = op;
    // Drops a scene already built for an earlier background load, so endOfFrame() builds the new
    // index.
    m_asyncScene.reset();
    return op;
}

void SceneManager::dontDestroyOnLoad(GameObject& object) {
    if (object.scene() == m_persistent.get())
        return;
    // Only whole root objects move; a child moves with its root.
    GameObject* top = &object;
    // Stops at the object whose parent is the hidden root, which itself has no parent: for root >
    // A > B, passing B moves A.
    while (top->parent() && top->parent()->parent())
        top = top->parent();
    top->setParent(&m_persistent->root());
}

void SceneManager::createPersistentScene() {
    m_persistent = std::make_unique<Scene>(m_engine, "DontDestroyOnLoad", -1);
    m_persistent->setLive(true);
}

// The scene isn't live yet while its builder runs; switchTo() sets that and then runs creation.
std::unique_ptr<Scene> SceneManager::build(int buildIndex) {
    auto scene = std::make_unique<Scene>(m_engine, m_entries[buildIndex].name, buildIndex);
    if (m_entries[buildIndex].build)
        m_entries[buildIndex].build(*scene);
    return scene;
}

void SceneManager::switchTo(int buildIndex, std::unique_ptr<Scene> prebuilt) {
    if (onSceneUnloading)
        onSceneUnloading();
    if (m_active) {
        m_active->root().destroyNow();
        m_active.reset();
    }
    m_active = prebuilt ? std::move(prebuilt) : build(buildIndex);
    m_active->setLive(true);
    m_active->root().runCreation();
    if (onSceneLoaded)
        onSceneLoaded(*m_active);
}

void SceneManager::endOfFrame() {
    if (m_pendingLoad >= 0) {
        int index = m_pendingLoad;
        // Cleared before the switch, so a load requested by a callback during it is kept for the
        // next end of frame.
        m_pendingLoad = -1;
        switchTo(index, nullptr);
        return;
    }
    if (!m_async)
        return;
    if (!m_asyncScene) {
        // The whole build happens in one step; the switch waits for the next end of frame, so the
        // loading screen sees 0.9 once before the new scene replaces it.
        m_asyncScene = build(m_async->buildIndex);
        m_async->progress = 0.9f;
        return;
    }
    if (!m_async->allowSceneActivation)
        return;
    // Both members are emptied before the switch runs, so a loadAsync() made during it isn't
    // overwritten; the local op still reports completion afterwards.
    auto op = std::move(m_async);
    switchTo(op->buildIndex, std::move(m_asyncScene));
    op->progress = 1.0f;
    op->isDone = true;
}

void SceneManager::unloadAll() {
    if (m_active) {
        m_active->root().destroyNow();
        m_active.reset();
    }
    m_asyncScene.reset();
    if (m_persistent) {
        m_persistent->root().destroyNow();
        m_persistent.reset();
    }
}

} // namespace platform
