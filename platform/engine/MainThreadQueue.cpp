/*
 * Carries work from any thread to the one that ticks the engine: post() appends under a mutex, and
 * a pump registered with the engine calls drain() each frame.
 */
#include "platform/engine/MainThreadQueue.h"

#include <deque>
#include <mutex>

#include "platform/engine/Engine.h"

namespace platform {

struct MainThreadQueue::Shared {
    std::mutex mutex;
    std::deque<std::function<void()>> work;
};

// Owned by the engine's pump; the queue only watches it.
struct MainThreadQueue::Link {
    Engine* engine = nullptr;
    MainThreadQueue* queue = nullptr;
};

MainThreadQueue::MainThreadQueue(Engine& engine) : m_shared(std::make_shared<Shared>()) {
    auto link = std::make_shared<Link>(Link{&engine, this});
    m_link = link;
    m_pumpId = engine.addPump([link] {
        if (link->queue)
            link->queue->drain();
    });
}

MainThreadQueue::~MainThreadQueue() {
    // The engine's pump owns the link, so if the engine went first the lock fails and its dead
    // pointer is not touched.
    if (auto link = m_link.lock()) {
        link->queue = nullptr;
        link->engine->removePump(m_pumpId);
    }
}

void MainThreadQueue::post(std::function<void()> work) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->work.push_back(std::move(work));
}

std::size_t MainThreadQueue::drain() {
    std::deque<std::function<void()>> batch;
    {
        // Locked only for the swap, so work may call post() without deadlock; what it adds waits
        // for the next drain.
        std::lock_guard lock(m_shared->mutex);
        batch.swap(m_shared->work);
    }
    for (auto& work : batch)
        work();
    return batch.size();
}

} // namespace platform
