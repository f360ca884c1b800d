/*
 * Asks the wallet, while this component is being created, to return a pending stake; with none
 * pending the call changes nothing.
 */
#include "economy/PendingStakeRefund.h"

#include "economy/Wallet.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Reflect.h"

namespace zarvello::economy {

void PendingStakeRefund::onCreate() {
    Wallet(engine().events()).refund();
}

const platform::ClassInfo& PendingStakeRefund::reflection() const {
    static const platform::ClassInfo info =
        platform::Reflect<PendingStakeRefund>("PendingStakeRefund").build();
    return info;
}

} // namespace zarvello::economy
