#pragma once
// Writes to widgets a scene may leave out: a controller's fields are wired by its scene builder, and
// a scene that has no such object (a test scene, a variant without that panel) leaves the field null.

#include <string>

#include "platform/engine/Object.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace zarvello::core {

inline void show(platform::GameObject* object, bool on) {
    if (object)
        object->setActive(on);
}

// Whether the object is on screen: active itself and under active parents.
inline bool isShown(const platform::GameObject* object) {
    return object && object->activeInHierarchy();
}

inline void setText(platform::Text* text, const std::string& value) {
    if (text)
        text->text = value;
}

inline void setPressable(platform::Button* button, bool on) {
    if (button)
        button->interactable = on;
}

} // namespace zarvello::core
