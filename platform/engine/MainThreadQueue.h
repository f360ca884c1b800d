#pragma once
// Work handed to the main thread. Any thread posts; the engine's completion step (a pump) runs
// what was posted, in order, once per frame. Every outside service delivers its completions this
// way, so game code is only ever called back on the main thread, between frames.
//
// The queue and its engine may be destroyed in either order: the engine's pump holds the only
// strong reference to the link between them, so whichever goes second finds the other gone. Work
// still queued when the queue is destroyed is dropped unrun.
//
// Thread safety: post() may be called from any thread; everything else is main-thread only.

#include <cstddef>
#include <functional>
#include <memory>

namespace platform {

class Engine;

class MainThreadQueue {
  public:
    explicit MainThreadQueue(Engine& engine);
    ~MainThreadQueue();
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    // Any thread. Work posted while the queue drains runs in the next frame, so a completion that
    // starts another call cannot keep a frame busy forever.
    void post(std::function<void()> work);
    // Main thread: runs what was queued before the call; returns how many ran. The pump calls it.
    std::size_t drain();
    // False once the engine has been destroyed (posted work then never runs).
    bool isAttached() const { return !m_link.expired(); }

  private:
    struct Shared;
    struct Link;
    std::shared_ptr<Shared> m_shared;
    std::weak_ptr<Link> m_link;
    int m_pumpId = 0;
};

} // namespace platform
