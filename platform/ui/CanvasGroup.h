#pragma once
// Settings for a whole subtree: its alpha, whether its widgets can be used, and whether it catches
// pointer hits at all (a dragged cup turns blocksRaycasts off so the slot under it is found).

#include "platform/engine/Component.h"

namespace platform {

class GameObject;

class CanvasGroup final : public Component {
  public:
    float alpha = 1;            // multiplies the alpha of everything drawn below
    bool interactable = true;   // false: widgets below act as not interactable
    bool blocksRaycasts = true; // false: nothing below catches pointer hits
    bool ignoreParentGroups = false;

    const ClassInfo& reflection() const override;

    // Combined over the object and its ancestors (only enabled groups count; a group with
    // ignoreParentGroups stops the walk).
    static bool interactableAt(const GameObject& object);
    static float alphaAt(const GameObject& object);
};

} // namespace platform
