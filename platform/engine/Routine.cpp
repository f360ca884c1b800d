#include "platform/engine/Routine.h"

namespace platform {

#if ZV_ROUTINE_RESUMES_DIRECTLY
void resumeRoutineDirectly(std::coroutine_handle<> routine) noexcept {
    routine.resume();
}
#endif

namespace {
// Frame times are sums of float steps; a wait of exactly 1 s must end on the 60th 1/60 s frame.
constexpr double timeSlack = 1e-6;
} // namespace

int RoutineRunner::start(Routine routine) {
    if (!routine.valid())
        return 0;
    int id = m_nextId++;
    m_routines.push_back({id, std::move(routine)});
    // The entry may be erased by stopAll() from inside the routine's first steps; keep it alive.
    auto it = std::prev(m_routines.end());
    it->routine.begin();
    // A routine that ended without waiting leaves nothing behind (unless the list is being walked).
    if (!m_resuming && it->routine.done())
        m_routines.erase(it);
    return id;
}

void RoutineRunner::stop(int id) {
    for (auto it = m_routines.begin(); it != m_routines.end(); ++it)
        if (it->id == id) {
            // A routine stopping itself from inside must not destroy its own running frame.
            if (m_resuming)
                it->routine.waitState().finished = true;
            else
                m_routines.erase(it);
            return;
        }
}

void RoutineRunner::stopAll() {
    if (m_resuming) {
        for (auto& e : m_routines)
            e.routine.waitState().finished = true;
        return;
    }
    m_routines.clear();
}

bool RoutineRunner::due(const RoutineWait& w) {
    switch (w.kind) {
    case RoutineWait::Kind::None:
        return true;
    case RoutineWait::Kind::Seconds:
        return engineContext().routine.scaledTime + timeSlack >= w.until;
    case RoutineWait::Kind::RealSeconds:
        return engineContext().routine.unscaledTime + timeSlack >= w.until;
    case RoutineWait::Kind::NextFrame:
        return engineContext().routine.frame > w.afterFrame;
    case RoutineWait::Kind::Until:
        return !w.predicate || w.predicate();
    }
    return true;
}

void RoutineRunner::resumeDue() {
    // Only routines present now are considered; those started meanwhile go to the end of the list
    // and are not reached because we stop at the current last entry.
    if (m_routines.empty())
        return;
    m_resuming = true;
    auto last = std::prev(m_routines.end());
    for (auto it = m_routines.begin();;) {
        bool isLast = it == last;
        RoutineWait& w = it->routine.waitState();
        if (!w.finished && due(w)) {
            w.kind = RoutineWait::Kind::None;
            w.leaf.resume();
        }
        if (isLast)
            break;
        ++it;
    }
    m_resuming = false;
    m_routines.remove_if([](Entry& e) { return e.routine.done(); });
}

} // namespace platform
