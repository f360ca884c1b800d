/*
 * Keeps the bot's record and times the player's turn. ensure() creates the record and loads its
 * names and pictures, and the identity getters look up the chosen indices in those lists.
 * startPlayerTurnTimer arms the countdown, update() advances it frame by frame, and BotTurnExpired
 * is published if it runs out while isPlayerPlayedCard is still false. The timer state is static
 * and so belongs to the class, while identity, scores and game count belong to the record.
 */
#include "duel/MultiplayerBotScript.h"

#include "core/Instance.h"
#include "duel/BotRoster.h"
#include "duel/DuelEvents.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace zarvello {

MultiplayerBotScript* MultiplayerBotScript::instance = nullptr;

namespace {
// Returns a copy of the element, or a default-constructed value for a negative or too large index,
// so the getters below need no range checks of their own.
template <class T> T entry(const std::vector<T>& list, int index) {
    return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(index)] : T{};
}
} // namespace

MultiplayerBotScript& MultiplayerBotScript::ensure(platform::Engine& engine) {
    // An existing record is returned untouched: its identity and scores stay, and the lists are
    // not filled twice.
    if (instance)
        return *instance;
    auto& object = engine.scenes().persistent().create("MultiplayerBot");
    auto& bot = object.addComponent<MultiplayerBotScript>();
    bot.menNames = duel::botMenNames();
    bot.womenNames = duel::botWomenNames();
    // Faces are added in roster order because botID indexes both the name list and the picture
    // list; reordering one alone would give a bot another bot's face.
    for (const auto& face : duel::botMenFaces())
        bot.menImages.push_back(platform::sprites().get(face));
    for (const auto& face : duel::botWomenFaces())
        bot.womenImages.push_back(platform::sprites().get(face));
    return bot;
}

void MultiplayerBotScript::onCreate() {
    core::publishInstance(instance, this);
    // Loaded here rather than in ensure(), so a record added in another way has its flag codes
    // too.
    flagNames = duel::botFlagCodes();
}

void MultiplayerBotScript::onDestroy() {
    core::retractInstance(instance, this);
}

void MultiplayerBotScript::update() {
    if (!isPlayerTurnTimerStarted)
        return;
    platform::debugLog("Player timer is running");
    playerTurnTime += engine().time().deltaTime();
    // With botTurnWaitTime at 10, a total of 9.9 s keeps waiting and 10 s or more expires.
    if (playerTurnTime < botTurnWaitTime)
        return;
    platform::debugLog("Player timer is ended");
    // The timer is stopped and cleared before the event goes out, so a handler that calls
    // startPlayerTurnTimer during the publish keeps its new countdown. Stopping it also limits
    // each start to one expiry.
    isPlayerTurnTimerStarted = false;
    playerTurnTime = 0;
    // A played card does not stop the countdown; it only suppresses the event at the end.
    if (!isPlayerPlayedCard)
        engine().events().publish(duel::BotTurnExpired{});
}

void MultiplayerBotScript::startPlayerTurnTimer() {
    platform::debugLog("Start player turn time fun called");
    // Starting again during a running countdown discards the elapsed time and gives the full wait.
    playerTurnTime = 0;
    isPlayerTurnTimerStarted = true;
    isPlayerPlayedCard = false;
}

void MultiplayerBotScript::resetPlayers() {
    // Clears identity, scores and game count together. The zeros are themselves a valid identity:
    // botType 0 selects the women's lists and botID 0 their first entry. The content lists and the
    // static timer are not touched.
    flagId = playerScore = botScore = totalGamesPlayedByBot = botType = botID = 0;
}

void MultiplayerBotScript::resetScores() {
    // Identity and totalGamesPlayedByBot survive, so the same bot can go on to another duel.
    playerScore = botScore = 0;
}

void MultiplayerBotScript::IncrementGamesPlayedByBot() {
    totalGamesPlayedByBot += 1;
}

void MultiplayerBotScript::SetPlayerScore(int newScore) {
    playerScore = newScore;
}
void MultiplayerBotScript::AddPlayerScore(int scoreToAddToCurrent) {
    playerScore += scoreToAddToCurrent;
}
int MultiplayerBotScript::GetPlayerScore() const {
    return playerScore;
}
void MultiplayerBotScript::SetBotScore(int newScore) {
    botScore = newScore;
}
void MultiplayerBotScript::AddBotScore(int scoreToAddToCurrent) {
    botScore += scoreToAddToCurrent;
}
int MultiplayerBotScript::GetBotScore() const {
    return botScore;
}

std::string MultiplayerBotScript::botName() const {
    // With botID 3, botType 2 gives menNames[3] and botType 1 gives womenNames[3].
    return entry(isMan() ? menNames : womenNames, botID);
}
platform::SpritePtr MultiplayerBotScript::botImage() const {
    return entry(isMan() ? menImages : womenImages, botID);
}
std::string MultiplayerBotScript::botFlag() const {
    return entry(flagNames, flagId);
}

void MultiplayerBotScript::resetTimerForTest() {
    // Static values outlive any record, so without this a countdown started in one test would
    // carry into the next.
    isPlayerTurnTimerStarted = false;
    isPlayerPlayedCard = false;
    playerTurnTime = 0;
}

const platform::ClassInfo& MultiplayerBotScript::table() {
    using B = MultiplayerBotScript;
    static const platform::ClassInfo info =
        platform::Reflect<B>("MultiplayerBotScript")
            .staticField("instance", &B::instance)
            .staticField("totalBotAvatars", &B::totalBotAvatars)
            .staticField("botWaitTime", &B::botWaitTime)
            .staticField("botGamesPlayLimit", &B::botGamesPlayLimit)
            .staticField("totalFlags", &B::totalFlags)
            .staticField("botTurnWaitTime", &B::botTurnWaitTime)
            .staticField("isPlayerTurnTimerStarted", &B::isPlayerTurnTimerStarted)
            .staticField("isPlayerPlayedCard", &B::isPlayerPlayedCard)
            .staticField("playerTurnTime", &B::playerTurnTime)
            .field("menNames", &B::menNames)
            .field("womenNames", &B::womenNames)
            .field("flagNames", &B::flagNames)
            .field("botType", &B::botType)
            .field("botID", &B::botID)
            .field("flagId", &B::flagId)
            .field("playerScore", &B::playerScore)
            .field("botScore", &B::botScore)
            .field("totalGamesPlayedByBot", &B::totalGamesPlayedByBot)
            .op("startPlayerTurnTimer", &B::startPlayerTurnTimer)
            .op("resetPlayers", &B::resetPlayers)
            .op("resetScores", &B::resetScores)
            .op("IncrementGamesPlayedByBot", &B::IncrementGamesPlayedByBot)
            .op("SetPlayerScore", &B::SetPlayerScore)
            .op("AddPlayerScore", &B::AddPlayerScore)
            .op("GetPlayerScore", &B::GetPlayerScore)
            .op("SetBotScore", &B::SetBotScore)
            .op("AddBotScore", &B::AddBotScore)
            .op("GetBotScore", &B::GetBotScore)
            .build();
    return info;
}

} // namespace zarvello
