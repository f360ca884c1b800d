/*
 * Works out tint and scale on request from the settings and the pressed flag, so no stored look
 * has to be refreshed when interactable changes.
 */
#include "platform/ui/Selectable.h"

#include "platform/engine/Object.h"
#include "platform/ui/CanvasGroup.h"

namespace platform {

bool Selectable::isInteractable() const {
    return interactable && isActiveAndEnabled() && CanvasGroup::interactableAt(gameObject());
}

Color Selectable::currentTint() const {
    if (transition != Transition::ColorTint)
        return normalColor;
    if (!isInteractable())
        return disabledColor;
    return m_pressed ? pressedColor : normalColor;
}

float Selectable::currentScale() const {
    return transition == Transition::Scale && m_pressed && isInteractable() ? pressedScale : 1.0f;
}

void Selectable::onPointerDown(PointerEventData&) {
    // A press that lands while the widget is unusable stays unregistered, even if it becomes
    // usable before release.
    m_pressed = isInteractable();
}
void Selectable::onPointerUp(PointerEventData&) {
    m_pressed = false;
}

} // namespace platform
