// The soak's judgements: a member's ledger of counted writes tells a lost notification from one
// seen late or twice, keeps writers and tables apart, starts from what a snapshot held, and counts
// what a bare snapshot skipped; the memory trend is the least-squares slope of its samples.

#include <gtest/gtest.h>

#include <vector>

#include "nexo/soak/SoakChecks.h"

using nexo::soak::leastSquaresSlope;
using nexo::soak::WriteLedger;

TEST(WriteLedger, TellsLostFromOutOfOrder) {
    using Seen = WriteLedger::Seen;
    struct Case {
        const char* name;
        std::int32_t baseline;
        std::vector<std::int32_t> counters;
        std::vector<Seen> seen;
        std::uint64_t lost;
        std::uint64_t outOfOrder;
    };
    const Case cases[] = {
        {"every write in order", 0, {1, 2, 3}, {Seen::InOrder, Seen::InOrder, Seen::InOrder}, 0, 0},
        {"one missing", 0, {1, 3}, {Seen::InOrder, Seen::Gap}, 1, 0},
        {"several missing at the start", 0, {4, 5}, {Seen::Gap, Seen::InOrder}, 3, 0},
        {"seen twice", 0, {1, 1, 2}, {Seen::InOrder, Seen::OutOfOrder, Seen::InOrder}, 0, 1},
        {"two swapped", 0, {1, 3, 2, 4}, {Seen::InOrder, Seen::Gap, Seen::OutOfOrder, Seen::InOrder}, 1, 1},
        {"from a snapshot's counter", 4, {5, 6}, {Seen::InOrder, Seen::InOrder}, 0, 0},
        {"a write the snapshot held, told again", 4, {4, 5}, {Seen::OutOfOrder, Seen::InOrder}, 0, 1},
    };
    for (const auto& c : cases) {
        WriteLedger ledger;
        ledger.baseline({2, false}, c.baseline);
        std::vector<Seen> seen;
        for (auto n : c.counters)
            seen.push_back(ledger.observe({2, false}, n));
        EXPECT_EQ(seen, c.seen) << c.name;
        EXPECT_EQ(ledger.lost(), c.lost) << c.name;
        EXPECT_EQ(ledger.outOfOrder(), c.outOfOrder) << c.name;
    }
}

TEST(WriteLedger, KeepsWritersAndTablesApart) {
    WriteLedger ledger;
    // Actor 1's room writes and player writes, and actor 2's room writes, interleaved: each counts
    // on its own, so none of these is a gap.
    EXPECT_EQ(ledger.observe({1, true}, 1), WriteLedger::Seen::InOrder);
    EXPECT_EQ(ledger.observe({1, false}, 1), WriteLedger::Seen::InOrder);
    EXPECT_EQ(ledger.observe({2, true}, 1), WriteLedger::Seen::InOrder);
    EXPECT_EQ(ledger.observe({1, true}, 2), WriteLedger::Seen::InOrder);
    EXPECT_EQ(ledger.observe({1, false}, 2), WriteLedger::Seen::InOrder);
    EXPECT_EQ(ledger.lost() + ledger.outOfOrder(), 0u);
    EXPECT_EQ(ledger.last({1, true}), 2);
    EXPECT_EQ(ledger.last({2, false}), 0);
    // A new room starts every stream afresh.
    ledger.clear();
    EXPECT_EQ(ledger.observe({1, true}, 1), WriteLedger::Seen::InOrder);
}

TEST(WriteLedger, CountsWhatABareSnapshotSkipped) {
    WriteLedger ledger;
    ledger.observe({2, false}, 1);
    ledger.observe({2, false}, 2);
    ledger.catchUp({2, false}, 2); // the replay path: the old copy, nothing skipped
    EXPECT_EQ(ledger.lost(), 0u);
    ledger.catchUp({2, false}, 5); // a snapshot three writes ahead
    EXPECT_EQ(ledger.lost(), 3u);
    EXPECT_EQ(ledger.observe({2, false}, 6), WriteLedger::Seen::InOrder);
}

TEST(MemoryTrend, IsTheLeastSquaresSlope) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> points;
        double slope;
    };
    const Case cases[] = {
        {"flat", {{0, 100}, {1, 100}, {2, 100}}, 0},
        {"a line", {{0, 1}, {1, 4}, {2, 7}, {3, 10}}, 3},
        {"noise around a line", {{0, 11}, {1, 11}, {2, 13}, {3, 17}}, 2}, // 10 + 2x, +1 -1 -1 +1
        {"falling", {{10, 50}, {20, 30}}, -2},
        {"one sample", {{5, 40}}, 0},
        {"no spread in x", {{3, 1}, {3, 9}}, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(leastSquaresSlope(c.points), c.slope, 1e-9) << c.name;
}
