#pragma once
// Scenes: a build list of builders by name and index; loads replace the scene at the end of the
// frame; a background load reports progress and stops at 0.9 until it is switched in; objects
// marked persistent survive loads.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Object.h"

namespace platform {

class Engine;

class Scene {
  public:
    Scene(Engine& engine, std::string name, int buildIndex);
    ~Scene();

    const std::string& name() const { return m_name; }
    int buildIndex() const { return m_buildIndex; }
    Engine& engine() const { return m_engine; }
    // The hidden root: its children are the scene's root objects; its rect is the canvas.
    GameObject& root() { return *m_root; }
    const GameObject& root() const { return *m_root; }
    // Creates a root object (or a child of parent).
    GameObject& create(std::string name, GameObject* parent = nullptr);
    // True once the scene's lifecycle runs (objects get onCreate/onEnable at once when added).
    bool isLive() const { return m_live; }
    void setLive(bool live) { m_live = live; }

    // Finds by path "/A/B/C"; nullptr when absent.
    GameObject* find(std::string_view path) const;

  private:
    Engine& m_engine;
    std::string m_name;
    int m_buildIndex;
    bool m_live = false;
    std::unique_ptr<GameObject> m_root;
};

using SceneBuilder = std::function<void(Scene&)>;

struct SceneEntry {
    std::string name;
    SceneBuilder build;
};

// A background load as the loading screen sees it.
struct AsyncLoad {
    int buildIndex = -1;
    float progress = 0; // 0…0.9 while loading, 1 once switched in
    bool isDone = false;
    bool allowSceneActivation = true;
};

class SceneManager {
  public:
    explicit SceneManager(Engine& engine) : m_engine(engine) {}

    void setBuildList(std::vector<SceneEntry> entries) { m_entries = std::move(entries); }
    const std::vector<SceneEntry>& buildList() const { return m_entries; }
    int indexOf(std::string_view name) const;

    // Immediate loads: the current scene is replaced at the end of this frame. Returns false (and
    // logs) for an unknown name or index.
    bool load(std::string_view name);
    bool load(int buildIndex);
    // Background load by build index.
    std::shared_ptr<AsyncLoad> loadAsync(int buildIndex);

    Scene* active() const { return m_active.get(); }
    // Objects that survive scene loads live under this scene's root.
    Scene& persistent() { return *m_persistent; }
    void dontDestroyOnLoad(GameObject& object);

    // Engine: end-of-frame work (pending loads, background progress).
    void endOfFrame();
    void createPersistentScene();
    void unloadAll();
    // Called once per completed switch (scene name); the room client holds notifications meanwhile.
    std::function<void(const Scene&)> onSceneLoaded;
    std::function<void()> onSceneUnloading;

  private:
    void switchTo(int buildIndex, std::unique_ptr<Scene> prebuilt);
    std::unique_ptr<Scene> build(int buildIndex);

    Engine& m_engine;
    std::vector<SceneEntry> m_entries;
    std::unique_ptr<Scene> m_active;
    std::unique_ptr<Scene> m_persistent;
    int m_pendingLoad = -1;
    std::shared_ptr<AsyncLoad> m_async;
    std::unique_ptr<Scene> m_asyncScene;
};

} // namespace platform
