/*
 * Ties a component's own enabled switch and its routines to the owning object: enable and disable
 * transitions are handed to that object, and a routine starts only while it is active.
 */
#include "platform/engine/Component.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"

namespace platform {

Component::~Component() = default;

Engine& Component::engine() const {
    return *m_object->engine();
}

void Component::setEnabled(bool on) {
    if (m_enabled == on)
        return;
    // Stored before the checks below, so a switch flipped while the object is inactive or the
    // component not yet created is remembered, although no transition runs now.
    m_enabled = on;
    if (!m_object || !m_object->isLive() || !m_object->activeInHierarchy() || !m_state.created)
        return;
    if (on)
        m_object->enableComponent(*this);
    else
        m_object->disableComponent(*this);
}

bool Component::isActiveAndEnabled() const {
    return m_enabled && m_object && m_object->activeInHierarchy() && !m_state.destroyed;
}

int Component::startRoutine(Routine routine) {
    if (!m_object || !m_object->activeInHierarchy()) {
        debugLog("error: routine not started because " + (m_object ? m_object->path() : std::string("?")) +
                 " is inactive");
        return 0;
    }
    return m_routines.start(std::move(routine));
}

const ClassInfo& Component::reflection() const {
    static const ClassInfo info{"Component", {}, {}, nullptr, {}};
    return info;
}

} // namespace platform
