/*
 * Fills in and shows one text line, then hides it from a timed routine; m_hide links the two,
 * holding the handle of the waiting routine, or 0 when none waits.
 */
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Routine.h"
#include "platform/ui/Text.h"
#include <string>

namespace zarvello {

// The line that answers a press on a locked level, shown for a few seconds.
class LockedLevelNotice final : public platform::Component {
  public:
    static constexpr double shownSeconds = 2.5;
    platform::Text* line = nullptr;

    void show(int level) {
        if (!line)
            return;
        line->text = "Level " + std::to_string(level) + " is locked: earn a star in level " +
                     std::to_string(level - 1) + " to open it.";
        line->gameObject().setActive(true);
        // A second press restarts the wait: shown at 0 s and again at 2 s, the line hides at 4.5
        // s. Without the stop, the first routine would hide it at 2.5 s.
        if (m_hide)
            stopRoutine(m_hide);
        m_hide = startRoutine(hideLater());
    }
    const platform::ClassInfo& reflection() const override {
        static const platform::ClassInfo info = platform::Reflect<LockedLevelNotice>("LockedLevelNotice")
                                                    .field("line", &LockedLevelNotice::line)
                                                    .build();
        return info;
    }

  private:
    platform::Routine hideLater() {
        co_await platform::WaitSeconds{shownSeconds};
        // Cleared once the wait is over, so that a later show() does not try to stop a finished
        // routine.
        m_hide = 0;
        if (line)
            line->gameObject().setActive(false);
    }
    int m_hide = 0;
};

} // namespace zarvello
