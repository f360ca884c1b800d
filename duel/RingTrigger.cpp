/*
 * Publishes a credit of one when a ring enters, filtering by tag before touching the event hub.
 */
#include "duel/RingTrigger.h"

#include "core/GameEvents.h"
#include "platform/engine/Engine.h"

namespace zarvello {

void RingTrigger::onTriggerEnter(platform::GameObject& other) {
    if (other.compareTag(ringTag))
        engine().events().publish(RingEntered{1});
}

const platform::ClassInfo& RingTrigger::reflection() const {
    // The lambda runs once, on the first call, and later calls share its table.
    static const platform::ClassInfo info = [] {
        platform::Reflect<RingTrigger> table("RingTrigger");
        platform::reflectBodyFields(table);
        return table.build();
    }();
    return info;
}

} // namespace zarvello
