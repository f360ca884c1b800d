#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Reflect.h"
#include "platform/ui/Text.h"

namespace zarvello {

// The state of an on/off setting in words on its switch ("On", "Off"), so it does not rest on the
// switch's colour alone. It follows the profile value, whoever changes it.
class SwitchCaption final : public platform::Component {
  public:
    const int* value = nullptr;
    platform::Text* caption = nullptr;

    void onEnable() override { refresh(); }
    void lateUpdate() override { refresh(); }
    void refresh() {
        if (value && caption)
            caption->text = *value == 1 ? "On" : "Off";
    }
    const platform::ClassInfo& reflection() const override {
        static const platform::ClassInfo info = platform::Reflect<SwitchCaption>("SwitchCaption")
                                                    .field("caption", &SwitchCaption::caption)
                                                    .build();
        return info;
    }
};

} // namespace zarvello
