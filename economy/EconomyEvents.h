#pragma once
// What the economy tells the rest of the game through the engine's event hub.

namespace zarvello::economy {

// A purchase or a reward changed PlayerInfo::coins or PlayerInfo::gems (already saved). Published
// by the shops and the free rewards; the menu's balance counters redraw on it.
struct BalancesChanged {};

} // namespace zarvello::economy
