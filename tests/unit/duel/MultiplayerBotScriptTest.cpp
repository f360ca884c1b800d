#include <gtest/gtest.h>

#include <set>

#include "duel/BotRoster.h"
#include "duel/DuelEvents.h"
#include "duel/MultiplayerBotScript.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/render/ArtCatalog.h"
#include "platform/render/Flags.h"

using zarvello::MultiplayerBotScript;

namespace {

constexpr float frame = 1.0f / 60.0f;

class BotRecord : public ::testing::Test {
  public:
    platform::Log log;
    platform::SpriteLibrary library;
    std::unique_ptr<platform::Engine> engine;
    int claims = 0;
    platform::ScopedConnection onClaim;

    void SetUp() override {
        platform::setLog(&log);
        platform::registerArt(library, {.deckSize = 0, .withFlags = false});
        platform::setSprites(&library);
        MultiplayerBotScript::resetTimerForTest();
        engine = std::make_unique<platform::Engine>();
        engine->scenes().setBuildList({{"A", [](platform::Scene&) {}}, {"B", [](platform::Scene&) {}}});
        engine->start();
        onClaim = engine->events().subscribe<zarvello::duel::BotTurnExpired>(
            [this](const zarvello::duel::BotTurnExpired&) { ++claims; });
    }
    void TearDown() override {
        onClaim.disconnect();
        engine.reset();
        EXPECT_EQ(MultiplayerBotScript::instance, nullptr) << "the record goes with its engine";
        MultiplayerBotScript::resetTimerForTest();
        platform::setSprites(nullptr);
        platform::setLog(nullptr);
    }
    void advance(float seconds) {
        for (int i = 0, n = static_cast<int>(seconds / frame + 0.5f); i < n; ++i)
            engine->tick(frame);
    }
};

} // namespace

// One record for the whole run: ensure() makes it once, on a persistent object, and a scene switch
// keeps it with the identity the lobby wrote.
TEST_F(BotRecord, IsOneRecordThatSurvivesSceneLoads) {
    auto& bot = MultiplayerBotScript::ensure(*engine);
    EXPECT_EQ(&MultiplayerBotScript::ensure(*engine), &bot);
    EXPECT_EQ(MultiplayerBotScript::instance, &bot);
    bot.botType = 2;
    bot.botID = 5;
    engine->scenes().load("B");
    advance(3 * frame);
    ASSERT_EQ(engine->scenes().active()->name(), "B");
    ASSERT_EQ(MultiplayerBotScript::instance, &bot);
    EXPECT_EQ(bot.botName(), zarvello::duel::botMenNames()[5]);
}

// The content: 14 identities of each kind with a face each (the catalogue's men and women, all
// distinct), and the 254 flag codes with the regional ones where they belong; each code has a flag.
TEST_F(BotRecord, HoldsNamesFacesAndFlagCodes) {
    auto& bot = MultiplayerBotScript::ensure(*engine);
    ASSERT_EQ(bot.menNames.size(), 14u);
    ASSERT_EQ(bot.womenNames.size(), 14u);
    ASSERT_EQ(bot.menImages.size(), 14u);
    ASSERT_EQ(bot.womenImages.size(), 14u);
    std::set<const platform::Sprite*> faces;
    std::set<std::string> names;
    for (int i = 0; i < 14; ++i) {
        ASSERT_TRUE(bot.menImages[i] && bot.womenImages[i]) << i;
        faces.insert(bot.menImages[i].get());
        faces.insert(bot.womenImages[i].get());
        names.insert(bot.menNames[i]);
        names.insert(bot.womenNames[i]);
        EXPECT_FALSE(bot.menNames[i].empty() || bot.womenNames[i].empty());
    }
    EXPECT_EQ(faces.size(), 28u);
    EXPECT_EQ(names.size(), 28u);
    EXPECT_EQ(bot.menImages[0], library.get(platform::opponentAvatarName(0)));
    EXPECT_EQ(bot.womenImages[0], library.get(platform::opponentAvatarName(14)));

    ASSERT_EQ(bot.flagNames.size(), static_cast<std::size_t>(MultiplayerBotScript::totalFlags));
    struct {
        int index;
        const char* code;
    } const fixed[] = {{0, "ad"},       {75, "ga"},     {76, "gb-eng"}, {77, "gb-nir"},
                       {78, "gb-sct"},  {79, "gb-wls"}, {80, "gb"},     {123, "kn"},
                       {124, "kosovo"}, {125, "kp"},    {252, "zm"},    {253, "zw"}};
    for (const auto& f : fixed)
        EXPECT_EQ(bot.flagNames[f.index], f.code) << f.index;
    EXPECT_EQ(std::set<std::string>(bot.flagNames.begin(), bot.flagNames.end()).size(), 254u);

    // Every code names a flag picture of the catalogue (the drawn ones included).
    platform::SpriteLibrary withFlags;
    platform::registerArt(withFlags, {.deckSize = 0});
    if (!withFlags.get("flag/fr"))
        GTEST_SKIP() << "the iso-flags package is not installed";
    for (const auto& code : bot.flagNames)
        EXPECT_TRUE(withFlags.get(platform::flagSpriteName(code))) << code;
}

// The bot's chat choices are valid lines and emotes.
TEST_F(BotRecord, ChatChoicesAreValidIndexes) {
    const auto& lines = zarvello::duel::quickChatLines();
    ASSERT_FALSE(zarvello::duel::botChatLines().empty());
    ASSERT_FALSE(zarvello::duel::botEmotes().empty());
    for (int i : zarvello::duel::botChatLines())
        EXPECT_TRUE(i >= 0 && i < static_cast<int>(lines.size())) << i;
    for (int i : zarvello::duel::botEmotes())
        EXPECT_TRUE(i >= 0 && i < zarvello::duel::quickChatEmoteCount && i < platform::emoteCount) << i;
}

// The player-turn timer: a card left alone is claimed once, 10 s after it was shown; a card solved
// at 9.9 s stops the timer and is never claimed; a restart starts again from 0.
TEST_F(BotRecord, TurnTimerClaimsAnUnsolvedCardOnce) {
    auto& bot = MultiplayerBotScript::ensure(*engine);
    bot.startPlayerTurnTimer();
    advance(9.8f);
    EXPECT_EQ(claims, 0);
    EXPECT_TRUE(MultiplayerBotScript::isPlayerTurnTimerStarted);
    advance(0.4f);
    EXPECT_EQ(claims, 1);
    EXPECT_FALSE(MultiplayerBotScript::isPlayerTurnTimerStarted);
    EXPECT_EQ(MultiplayerBotScript::playerTurnTime, 0);
    advance(15);
    EXPECT_EQ(claims, 1) << "a stopped timer claims nothing more";

    // Solved at 9.9 s: the duel board stops the timer itself.
    bot.startPlayerTurnTimer();
    advance(9.9f);
    MultiplayerBotScript::isPlayerTurnTimerStarted = false;
    MultiplayerBotScript::isPlayerPlayedCard = true;
    advance(5);
    EXPECT_EQ(claims, 1);

    // Restarted halfway: the full 10 s count again from the restart.
    bot.startPlayerTurnTimer();
    advance(6);
    bot.startPlayerTurnTimer();
    advance(9.5f);
    EXPECT_EQ(claims, 1);
    advance(1);
    EXPECT_EQ(claims, 2);
}

// Scores and the reset of a bot.
TEST_F(BotRecord, ScoresAndResets) {
    auto& bot = MultiplayerBotScript::ensure(*engine);
    bot.SetPlayerScore(2);
    bot.AddPlayerScore(3);
    bot.AddBotScore(4);
    EXPECT_EQ(bot.GetPlayerScore(), 5);
    EXPECT_EQ(bot.GetBotScore(), 4);
    bot.IncrementGamesPlayedByBot();
    bot.flagId = 40;
    bot.botType = 1;
    bot.botID = 9;
    bot.resetScores();
    EXPECT_EQ(bot.playerScore + bot.botScore, 0);
    EXPECT_EQ(bot.totalGamesPlayedByBot, 1);
    bot.resetPlayers();
    EXPECT_EQ(bot.flagId + bot.botType + bot.botID + bot.totalGamesPlayedByBot, 0);
    // Out-of-range indexes read as no identity rather than past the lists.
    bot.botID = 99;
    bot.flagId = -1;
    EXPECT_EQ(bot.botName(), "");
    EXPECT_EQ(bot.botImage(), nullptr);
    EXPECT_EQ(bot.botFlag(), "");
}
