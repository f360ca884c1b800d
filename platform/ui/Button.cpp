/*
 * Pressing runs onClick only while the button can be used, and the reflected "click" operation
 * goes through the same check as a pointer click.
 */
#include "platform/ui/Button.h"

#include "platform/ui/UiReflect.h"

namespace platform {

bool Button::press() {
    if (!isInteractable())
        return false;
    onClick.invoke();
    return true;
}

const ClassInfo& Button::reflection() const {
    static const ClassInfo info = [] {
        Reflect<Button> r("Button");
        selectableFields(r).op("click", &Button::press);
        return r.enabledProperty().build();
    }();
    return info;
}

} // namespace platform
