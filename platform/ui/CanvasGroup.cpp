/*
 * Works out what the groups on an object and its ancestors add up to, walking from the object
 * towards the root on each query. Nothing is cached, so a changed field counts at the next call.
 * Both walks skip disabled groups and end early at a group that ignores its parents.
 */
#include "platform/ui/CanvasGroup.h"

#include "platform/engine/Object.h"
#include "platform/ui/UiReflect.h"

namespace platform {

const ClassInfo& CanvasGroup::reflection() const {
    static const ClassInfo info = Reflect<CanvasGroup>("CanvasGroup")
                                      .field("alpha", &CanvasGroup::alpha)
                                      .field("interactable", &CanvasGroup::interactable)
                                      .field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
                                      .field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups)
                                      .enabledProperty()
                                      .build();
    return info;
}

bool CanvasGroup::interactableAt(const GameObject& object) {
    for (const GameObject* o = &object; o; o = o->parent())
        for (auto& c : o->components())
            if (auto* g = dynamic_cast<const CanvasGroup*>(c.get()); g && g->enabled()) {
                // Tested before ignoreParentGroups, so a group switched off still blocks its
                // subtree even when it ignores its parents.
                if (!g->interactable)
                    return false;
                if (g->ignoreParentGroups)
                    return true;
            }
    return true;
}

float CanvasGroup::alphaAt(const GameObject& object) {
    float alpha = 1;
    for (const GameObject* o = &object; o; o = o->parent())
        for (auto& c : o->components())
            if (auto* g = dynamic_cast<const CanvasGroup*>(c.get()); g && g->enabled()) {
                // Multiplied before the stop, so the stopping group's own alpha counts: 0.5 under
                // a parent of 0.5 gives 0.25, or 0.5 when this group ignores its parents.
                alpha *= g->alpha;
                if (g->ignoreParentGroups)
                    return alpha;
            }
    return alpha;
}

} // namespace platform
