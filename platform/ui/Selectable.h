#pragma once
// The base of widgets the player presses: whether it can be used, and how it looks while pressed
// or disabled (stored as data; the renderer reads currentTint() and currentScale()).

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PointerHandlers.h"

namespace platform {

class Selectable : public Component, public IPointerDownHandler, public IPointerUpHandler {
  public:
    enum class Transition { None, ColorTint, Scale };

    bool interactable = true;
    Transition transition = Transition::ColorTint;
    Color normalColor = colors::white;
    Color pressedColor = Color::rgb(0xc8c8c8);
    Color disabledColor = Color{0.78f, 0.78f, 0.78f, 0.5f};
    float pressedScale = 0.95f;       // for Transition::Scale
    Graphic* targetGraphic = nullptr; // what the tint applies to (usually the widget's own image)

    // interactable, enabled, active, and no CanvasGroup above says otherwise.
    bool isInteractable() const;
    bool isPressed() const { return m_pressed; }
    Color currentTint() const;
    float currentScale() const;

    void onPointerDown(PointerEventData& data) override;
    void onPointerUp(PointerEventData& data) override;
    void onDisable() override { m_pressed = false; }

  protected:
    Selectable() = default;
    // Adds the fields above to a derived class's table.
    template <class T> static Reflect<T>& selectableFields(Reflect<T>& r) {
        return r.field("interactable", static_cast<bool T::*>(&Selectable::interactable))
            .field("transition", static_cast<Transition T::*>(&Selectable::transition))
            .field("normalColor", static_cast<Color T::*>(&Selectable::normalColor))
            .field("pressedColor", static_cast<Color T::*>(&Selectable::pressedColor))
            .field("disabledColor", static_cast<Color T::*>(&Selectable::disabledColor))
            .field("pressedScale", static_cast<float T::*>(&Selectable::pressedScale))
            .field("targetGraphic", static_cast<Graphic * T::*>(&Selectable::targetGraphic));
    }

  private:
    bool m_pressed = false;
};

} // namespace platform
