#pragma once
// What the duel's parts tell each other through the engine's event hub (platform/engine/EventHub.h).

namespace zarvello::duel {

// The player-turn timer of the bot record ran out with the card still unsolved: in a bot duel the
// bot claims it. Published by MultiplayerBotScript, every duel (human ones too); the duel
// controller's playBotCard() acts only in bot mode while the match runs.
struct BotTurnExpired {};

} // namespace zarvello::duel
