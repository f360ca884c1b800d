#pragma once
// The nickname editor: a one-line field and a confirm button. The text is taken as typed (a name
// of spaces is a name) within the nickname's rules, cleanName: no control characters, at most
// nameLengthLimit characters. The field already keeps to them as the player types; the confirm
// applies them again for text that reached the field otherwise (the driver). An empty name changes
// nothing. A social first name goes through the same rules (FacebookScript).

#include <string>
#include <string_view>

#include "platform/engine/Component.h"

namespace platform {
class InputField;
}

namespace zarvello {

class ChangePlayerName final : public platform::Component {
  public:
    // Room for the name in the profile boxes.
    static constexpr int nameLengthLimit = 16;

    platform::InputField* nameInputField = nullptr;

    // The editor's confirm button.
    void updatePlayerName();

    // A name within the nickname's rules: control characters out, cut at nameLengthLimit
    // characters (code points). Empty when nothing is left.
    static std::string cleanName(std::string_view name);

    const platform::ClassInfo& reflection() const override;
};

} // namespace zarvello
