/*
 * Keeps a text label in step with PlayerInfo::coins by comparing it each late update with the last
 * amount written.
 */
#pragma once

#include "core/Amount.h"
#include "core/PlayerInfo.h"
#include "platform/engine/Component.h"
#include "platform/engine/Reflect.h"
#include "platform/ui/Text.h"

namespace zarvello {

// The player's coins in the lobby's top bar, so the stakes can be weighed against them.
class LobbyBalance final : public platform::Component {
  public:
    platform::Text* coinsText = nullptr;

    void lateUpdate() override {
        // The empty-text test covers the first pass: with 0 coins the amount already equals
        // m_shown, and without that test the label would stay blank.
        if (coinsText && (m_shown != PlayerInfo::coins || coinsText->text.empty())) {
            m_shown = PlayerInfo::coins;
            coinsText->text = core::amountText(m_shown);
        }
    }
    const platform::ClassInfo& reflection() const override {
        static const platform::ClassInfo info = platform::Reflect<LobbyBalance>("LobbyBalance")
                                                    .field("coinsText", &LobbyBalance::coinsText)
                                                    .build();
        return info;
    }

  private:
    int m_shown = 0;
};

} // namespace zarvello
