/*
 * Every late update writes both scores of the duel controller into one text line and shows that
 * line only while the prize object is inactive.
 */
#pragma once

#include "duel/MultiplayerGameplayScript.h"
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/ui/Text.h"
#include <string>

namespace zarvello {

// The match's final score on the results, "local – remote", shown while the prize is not.
class FinalScore final : public platform::Component {
  public:
    MultiplayerGameplayScript* duel = nullptr;
    platform::GameObject* prize = nullptr;
    platform::Text* line = nullptr;

    void lateUpdate() override {
        // Nothing happens until all three pointers are set; only line is listed in the reflection
        // table.
        if (!duel || !prize || !line)
            return;
        line->text =
            std::to_string(duel->localPlayerScore) + " \u2013 " + std::to_string(duel->remotePlayerScore);
        bool shown = !prize->activeSelf();
        // The active state is set only when it differs, so an unchanged frame makes no setActive
        // call.
        if (line->gameObject().activeSelf() != shown)
            line->gameObject().setActive(shown);
    }
    const platform::ClassInfo& reflection() const override {
        static const platform::ClassInfo info =
            platform::Reflect<FinalScore>("FinalScore").field("line", &FinalScore::line).build();
        return info;
    }
};

} // namespace zarvello
