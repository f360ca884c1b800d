#pragma once
// The change notification a slot raises after a drop. It goes to the nearest object, from the slot
// up through its ancestors, that carries a component implementing it (the board's deck).

namespace platform {
class GameObject;
}

namespace zarvello {

class IHasChanged {
  public:
    virtual ~IHasChanged() = default;
    virtual void HasChanged() = 0;
};

// Delivers HasChanged() to the first IHasChanged at or above `from`; false when there is none.
bool raiseHasChanged(platform::GameObject& from);

} // namespace zarvello
