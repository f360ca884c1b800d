// The contrast of the palette pairs the screens put text on (WCAG 2: 4.5 for text, 3 for large
// bold text), and the contrast formula itself.
#include <gtest/gtest.h>

#include "platform/render/Palette.h"

using namespace platform::palette;

TEST(Palette, ContrastRatioFollowsTheWcagFormula) {
    EXPECT_NEAR(contrastRatio(0xFFFFFF, 0x000000), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(0x777777, 0x777777), 1.0, 1e-9);
    EXPECT_NEAR(contrastRatio(0x767676, 0xFFFFFF), 4.54, 0.01); // the well-known AA grey
    EXPECT_EQ(contrastRatio(0x3C8DEB, 0xFFFFFF), contrastRatio(0xFFFFFF, 0x3C8DEB));
}

TEST(Palette, TextPairsInUseReachAa) {
    struct Pair {
        const char* where;
        std::uint32_t text, back;
        double minimum;
    } pairs[] = {
        {"Next, Resume, Zoom and the level numbers: ink on gold", ink, gold, 4.5},
        {"the Hints power-up: ink on green", ink, primary, 4.5},
        {"every disabled button (the Duel button too): ink on grey", ink, disabled, 4.5},
        {"texts on paper panels", ink, panel, 4.5},
        {"texts on the sky", 0xFFFFFF, sky, 4.5},
        {"the top bar and the lock cover's number", 0xFFFFFF, night, 4.5},
        {"large bold labels on blue buttons", 0xFFFFFF, secondary, 3.0},
        {"large bold labels on red buttons", 0xFFFFFF, danger, 3.0},
    };
    for (const Pair& p : pairs)
        EXPECT_GE(contrastRatio(p.text, p.back), p.minimum) << p.where;
    // What the old labels were: white on gold does not reach even the large-text level.
    EXPECT_LT(contrastRatio(0xFFFFFF, gold), 3.0);
}
