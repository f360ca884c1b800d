#include <gtest/gtest.h>

#include "duel/DuelProperties.h"
#include "platform/engine/Log.h"

using namespace zarvello::duel;

namespace {

struct LogCapture {
    platform::Log log;
    LogCapture() { platform::setLog(&log); }
    ~LogCapture() { platform::setLog(nullptr); }
    bool contains(const std::string& text) const {
        for (const auto& line : log.lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

} // namespace

// Each key has one type: reading it as written gives the value, a value of another type reads as
// absent (and getOr logs it), and case matters ("score" is not "scored", "CardId" not "chatId").
TEST(DuelProperties, ReadsEachKeyWithItsOwnTypeOnly) {
    LogCapture capture;
    PropertyTable table;
    for (const auto& entry : PropertyWrite{WinCoins(250), StartTime(12.5f), FlagName("fr"), Score(3)})
        table.insert_or_assign(entry.first, entry.second);
    table["XP"] = std::string("4"); // a peer that writes the level as text

    ASSERT_NE(get(table, WinCoins), nullptr);
    EXPECT_EQ(*get(table, WinCoins), 250);
    EXPECT_FLOAT_EQ(*get(table, StartTime), 12.5f);
    EXPECT_EQ(*get(table, FlagName), "fr");
    EXPECT_EQ(get(table, XP), nullptr) << "a string is not an int";
    EXPECT_EQ(get(table, Scored), nullptr) << "\"scored\" is not \"score\"";
    EXPECT_EQ(get(table, ChatId), nullptr);

    EXPECT_EQ(getOr(table, XP, 1, "the remote table"), 1);
    EXPECT_TRUE(capture.contains("duel: the remote table holds \"XP\" as string, expected int"));
    EXPECT_EQ(getOr(table, ImageId, 0, "the remote table"), 0);
    EXPECT_EQ(getOr(table, FlagName, "", "x"), "fr");
}

// A notification names every key written, equal values included; its last entry of a key counts.
TEST(DuelProperties, ChangedListsNameEveryWrittenKey) {
    PropertyWrite changed{ChatMessage(1), ChatId(2), ChatId(5)};
    EXPECT_TRUE(names(changed, ChatMessage));
    EXPECT_FALSE(names(changed, EmoteMessage));
    ASSERT_NE(get(changed, ChatId), nullptr);
    EXPECT_EQ(*get(changed, ChatId), 5);
    EXPECT_EQ(get(changed, CardId), nullptr);
}

// The profile write carries the four keys in one call, with their types; a missing score reads 0.
TEST(DuelProperties, ProfileWriteAndScore) {
    PropertyWrite write = profileWrite(6, "", 7, "Guest_12");
    ASSERT_EQ(write.size(), 4u);
    EXPECT_EQ(write[0].first, "ImageId");
    EXPECT_EQ(std::get<std::int32_t>(write[0].second), 6);
    EXPECT_EQ(write[1].first, "FlagName");
    EXPECT_EQ(std::get<std::string>(write[1].second), "");
    EXPECT_EQ(write[2].first, "XP");
    EXPECT_EQ(write[3].first, "FB");
    EXPECT_EQ(std::get<std::string>(write[3].second), "Guest_12");

    EXPECT_EQ(getScore({}), 0);
    EXPECT_EQ(getScore({{"score", std::int32_t{4}}}), 4);
    EXPECT_EQ(getScore({{"score", 4.0f}}), 0) << "a float score is a fault of the writer, read as 0";
}
