#pragma once
// A drop slot for cups. Its own image is its outline: a table slot shows it only while empty; a
// home slot of the tray is tagged "Player" and always keeps it. After a drop the slot raises the
// change notification so that the deck rebuilds the arrangement string.

#include "platform/engine/Component.h"
#include "platform/ui/PointerHandlers.h"

namespace platform {
class Image;
}

namespace zarvello {

class cupSlots final : public platform::Component, public platform::IDropHandler {
  public:
    static constexpr const char* homeTag = "Player";

    // The slot's first child object, or none.
    platform::GameObject* item() const;

    void onDrop(platform::PointerEventData& data) override;

    // Shows or hides this slot's outline; a "Player" slot never hides it.
    void setOutlineShown(bool shown);
    bool isHomeSlot() const;

    const platform::ClassInfo& reflection() const override;
};

// The outline of a slot object (its own image); hidden unless the slot is a "Player" home slot.
void hideOutlineUnlessHome(platform::GameObject& slot);

} // namespace zarvello
