#pragma once
// What the economy tells the rest of the game through the engine's event hub.

namespace zarvello::economy {

// PlayerInfo::coins or PlayerInfo::gems changed and the change is saved. Published by the wallet
// (economy/Wallet.h) once per change, whoever asked for it (a shop, a reward, a duel's stake, prize
// or refund); every balance counter redraws on it.
struct BalancesChanged {};

} // namespace zarvello::economy
