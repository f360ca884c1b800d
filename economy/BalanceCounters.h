/*
 * Shows the player's coins and gems as text and keeps them current while the component is enabled.
 * The event only signals a change; the amounts are read from PlayerInfo at each redraw.
 */
#pragma once

#include "core/Amount.h"
#include "core/PlayerInfo.h"
#include "economy/EconomyEvents.h"
#include "platform/engine/Component.h"
#include "platform/engine/Connection.h"
#include "platform/engine/Engine.h"
#include "platform/engine/EventHub.h"
#include "platform/engine/Reflect.h"
#include "platform/ui/Text.h"

namespace zarvello {

// The balances in a panel's header, grouped ("12,500"). Every change goes through the wallet,
// which announces it: the counters redraw on that, and when the panel opens.
class BalanceCounters final : public platform::Component {
  public:
    platform::Text* coinsText = nullptr;
    platform::Text* gemsText = nullptr;

    // Changes made while the component is disabled are not heard, so refresh() catches up on them
    // here. Both texts must be set by then, as refresh() uses them without a null check.
    void onEnable() override {
        m_onChanged = engine().events().subscribe(*this, &BalanceCounters::onBalancesChanged);
        refresh();
    }
    void onDisable() override { m_onChanged.disconnect(); }
    void refresh() {
        // Calls amountText directly because economy::groupedNumber would turn a balance of 0 into
        // an empty text.
        coinsText->text = core::amountText(PlayerInfo::coins);
        gemsText->text = core::amountText(PlayerInfo::gems);
    }
    const platform::ClassInfo& reflection() const override {
        static const platform::ClassInfo info = platform::Reflect<BalanceCounters>("BalanceCounters")
                                                    .field("coinsText", &BalanceCounters::coinsText)
                                                    .field("gemsText", &BalanceCounters::gemsText)
                                                    .op("refresh", &BalanceCounters::refresh)
                                                    .build();
        return info;
    }

  private:
    void onBalancesChanged(const economy::BalancesChanged&) { refresh(); }

    platform::ScopedConnection m_onChanged;
};

} // namespace zarvello
