// The error vocabulary: Result/ZV_TRY propagation (with the plain error and the room service's
// coded one) and ZV_FAIL_IF, which logs, stops a debug build and otherwise returns.
#include <gtest/gtest.h>

#include "nexo/protocol/Result.h"
#include "platform/base/Result.h"
#include "platform/engine/Log.h"

using platform::Error;
using platform::Result;

namespace {

Result<int> parseDigit(char c) {
    if (c < '0' || c > '9')
        return Error{std::string("'") + c + "' is not a digit"};
    return c - '0';
}

// Sums two digits; the first failure is passed on unchanged.
Result<int> sumOf(const char* two) {
    ZV_TRY_ASSIGN(a, parseDigit(two[0]));
    ZV_TRY_ASSIGN(b, parseDigit(two[1]));
    return a + b;
}

Result<void> checkSmall(const char* two) {
    ZV_TRY_ASSIGN(sum, sumOf(two));
    if (sum > 9)
        return Error{"too big"};
    return {};
}

nexo::Result<int> coded(bool fail) {
    if (fail)
        return nexo::makeError(nexo::ErrorCode::BadMessage, "bad frame");
    return 7;
}
nexo::Result<int> passOn(bool fail) {
    NEXO_TRY(v, coded(fail));
    return v + 1;
}

int guarded(const int* p) {
    ZV_FAIL_IF(!p, -1, "guarded needs a value; pass one");
    return *p;
}

} // namespace

TEST(Errors, ResultsPassTheFirstErrorOn) {
    struct Case {
        const char* input;
        bool ok;
        const char* message;
    } cases[] = {{"45", true, ""},
                 {"x5", false, "'x' is not a digit"},
                 {"4y", false, "'y' is not a digit"},
                 {"99", false, "too big"}};
    for (auto& c : cases) {
        auto r = checkSmall(c.input);
        EXPECT_EQ(r.ok(), c.ok) << c.input;
        if (!r.ok()) {
            EXPECT_EQ(r.message(), c.message) << c.input;
        }
    }
    EXPECT_EQ(sumOf("45").valueOr(-1), 9);

    // The room service's errors keep their code through the shared macros.
    EXPECT_EQ(*passOn(false), 8);
    auto failed = passOn(true);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().code, nexo::ErrorCode::BadMessage);
    EXPECT_EQ(failed.error().message, "bad frame");
}

TEST(Errors, FailIfLogsThenReturnsOrStops) {
    platform::Log log;
    platform::setLog(&log);
    int five = 5;
    EXPECT_EQ(guarded(&five), 5);
    EXPECT_EQ(guarded(nullptr), -1);
    EXPECT_TRUE(log.contains("error: guarded needs a value; pass one"));
    platform::setLog(nullptr);

    // Armed (the default of debug builds), a programmer error stops the program where it happened.
    EXPECT_DEATH(
        {
            platform::setStopOnFailure(true);
            guarded(nullptr);
        },
        "programmer error: guarded needs a value");
}
