#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Reflect.h"
#include "platform/render/Palette.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "social/ChangePlayerName.h"
#include <string>

namespace zarvello {

// The name's length rule under the field, which turns into a warning while what was typed did not
// all fit: the player sees at once that a long name was cut, not only after saving it.
class LimitHint final : public platform::Component {
  public:
    static std::string rule() {
        return "Up to " + std::to_string(ChangePlayerName::nameLengthLimit) + " letters";
    }
    static std::string cut() {
        return "Only " + std::to_string(ChangePlayerName::nameLengthLimit) +
               " letters fit: the rest was left out";
    }
    static constexpr platform::Color warning = platform::Color::rgb(0xB00020);
    platform::InputField* field = nullptr;
    platform::Text* hint = nullptr;

    void lateUpdate() override {
        if (!field || !hint)
            return;
        bool wasCut = field->lastChangeWasCut();
        hint->text = wasCut ? cut() : rule();
        hint->color = wasCut ? warning : platform::Color::rgb(platform::palette::ink);
        hint->bold = wasCut;
    }
    const platform::ClassInfo& reflection() const override {
        static const platform::ClassInfo info = platform::Reflect<LimitHint>("LimitHint")
                                                    .field("field", &LimitHint::field)
                                                    .field("hint", &LimitHint::hint)
                                                    .build();
        return info;
    }
};

} // namespace zarvello
