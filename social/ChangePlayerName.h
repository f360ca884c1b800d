#pragma once
// The nickname editor: a one-line field and a confirm button. The text is taken exactly as typed
// (a name of spaces is a name); an empty field changes nothing. The field's own rules (its
// character limit, no control characters) are what bound a typed name.

#include "platform/engine/Component.h"

namespace platform {
class InputField;
}

namespace zarvello {

class ChangePlayerName final : public platform::Component {
  public:
    platform::InputField* nameInputField = nullptr;

    // The editor's confirm button.
    void updatePlayerName();

    const platform::ClassInfo& reflection() const override;
};

} // namespace zarvello
