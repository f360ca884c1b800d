// The arrangement string from slot contents, and the cup colours by name.
#include <gtest/gtest.h>

#include "board/Arrangement.h"

using namespace zarvello::board;

TEST(Arrangement, EmptySlotsLeaveNoGap) {
    using Slots = std::vector<std::optional<std::string>>;
    struct Case {
        Slots slots;
        const char* expected;
    } cases[] = {
        {Slots(5), ""},
        {{"3", "1", "5", "2", "4"}, "31524"},
        {{"3", std::nullopt, "5", "2", "4"}, "3524"},
        {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, "2"}, "2"},
        {{}, ""},
    };
    for (auto& c : cases)
        EXPECT_EQ(arrangementOf(c.slots), c.expected);
}

TEST(Arrangement, CupColoursByName) {
    // The five colours all differ, so a digit mapped to the wrong cup cannot pass by accident.
    CupColors colours{{1, 0, 0, 1}, {0, 0, 1, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}, {0, 0, 0, 1}};
    EXPECT_EQ(colours.of('1'), colours.red);
    EXPECT_EQ(colours.of('2'), colours.blue);
    EXPECT_EQ(colours.of('3'), colours.green);
    EXPECT_EQ(colours.of('4'), colours.yellow);
    EXPECT_EQ(colours.of('5'), colours.black);
    // '0' and '6' lie just outside the digits that name a cup, and the letter and the space stand
    // for other input. For these, of gives an empty optional and cupIndexOf gives -1, so callers
    // must check before indexing with the result.
    for (char c : {'0', '6', 'a', ' '}) {
        EXPECT_FALSE(colours.of(c).has_value()) << c;
        EXPECT_EQ(cupIndexOf(c), -1);
    }
}
