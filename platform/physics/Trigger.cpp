/*
 * Keeps a list of the bodies overlapping a sensor and turns recorded begins and ends of contact
 * into enter and exit hook calls, updating the list before each hook runs.
 */
#include "platform/physics/Trigger.h"

#include <algorithm>

#include "platform/engine/Object.h"

namespace platform {

std::vector<GameObject*> Trigger::overlapping() const {
    std::vector<GameObject*> out;
    for (const Overlap& overlap : m_overlaps)
        if (GameObject* object = overlap.object.get())
            out.push_back(object);
    return out;
}

void Trigger::onDisable() {
    // A disabled trigger reports nothing; enabled again, it reports what overlaps it then as new
    // entries.
    m_overlaps.clear();
    PhysicsBody::onDisable();
}

void Trigger::noteContact(Handle otherBody, GameObject* otherObject, bool isBegin) {
    auto known = std::find_if(m_overlaps.begin(), m_overlaps.end(),
                              [otherBody](const Overlap& o) { return o.body == otherBody; });
    if (isBegin) {
        // A second begin for a listed body is dropped, so begin, begin, end calls the enter hook
        // once.
        if (known != m_overlaps.end() || !otherObject)
            return;
        m_overlaps.push_back({otherBody, otherObject});
        onTriggerEnter(*otherObject);
        return;
    }
    if (known == m_overlaps.end())
        return;
    // Copied out first because erase() destroys the entry. The hook comes last, as it may clear
    // the list or destroy this trigger.
    Ref<GameObject> left = known->object;
    m_overlaps.erase(known);
    if (GameObject* object = left.get())
        onTriggerExit(*object);
}

const ClassInfo& Trigger::reflection() const {
    static const ClassInfo info = [] {
        Reflect<Trigger> table("Trigger");
        reflectBodyFields(table);
        return table.build();
    }();
    return info;
}

} // namespace platform
