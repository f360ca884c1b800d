#pragma once
// The back key over the profile's panels in the menu: a press closes the innermost open one (an
// editor over the pop-up, else the pop-up), one panel a press, with the click sound their own
// close buttons make; the name editor closes as its Cancel does, keeping the name. The menu's
// screen switcher leaves the key alone while takesBackKey() says so, and its own rule (the exit
// prompt) applies once they are all closed.
//
// Thread safety: main thread only.

#include <vector>

#include "platform/engine/Component.h"

namespace zarvello {

class ProfileBackKey final : public platform::Component {
  public:
    platform::GameObject* popUp = nullptr;
    // The editors the pop-up opens over itself; a later one lies over an earlier one.
    std::vector<platform::GameObject*> editors;

    void update() override;
    // Whether a panel is open, or this frame's press has just closed one: the switcher may come
    // before or after this component in the frame, and one press must not also reach it.
    bool takesBackKey() const;

    const platform::ClassInfo& reflection() const override;

  private:
    platform::GameObject* innermost() const;

    long long m_closedInFrame = -1;
};

} // namespace zarvello
