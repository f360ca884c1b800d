// What the player can read: a button that cannot be pressed has the one disabled look, and every
// button label stands out from its face by the WCAG AA contrast.
#include "SinglePlayerFixture.h"

#include "platform/render/Palette.h"

using namespace sptest;
using zarvello::GameManager;
using zarvello::PlayerInfo;
using zarvello::ui::ButtonLook;

namespace {

// WCAG AA: 4.5 for text; 3 for large text, which a bold label of 38 reference pixels is (25 device
// pixels at 1280×720). Only the white labels on blue and red rely on the large-text rule.
double required(const ButtonLook& look, std::uint32_t face) {
    bool large = look.label->bold && look.label->fontSize >= 38;
    bool blueOrRed = face == platform::palette::secondary || face == platform::palette::danger;
    return large && blueOrRed ? 3.0 : 4.5;
}

std::uint32_t faceOf(const ButtonLook& look) {
    return platform::palette::buttonFace(look.shownOff() ? ButtonLook::offSprite : look.sprite);
}

// Every labelled button below `root`: its label against its face, as shown now.
void expectReadable(platform::GameObject& root) {
    int checked = 0;
    for (auto* look : root.getComponentsInChildren<ButtonLook>(true)) {
        if (!look->label)
            continue;
        SCOPED_TRACE(look->gameObject().path());
        std::uint32_t face = faceOf(*look);
        ASSERT_NE(face, 0u) << "not a button picture: " << look->sprite;
        double ratio = platform::palette::contrastRatio(platform::palette::hexOf(look->label->color), face);
        EXPECT_GE(ratio, required(*look, face));
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

} // namespace

// The timer in both of its colours stands out from the level's backdrop as large text must (it is
// bold and 64 reference pixels): white, and the red of the last seconds, which is still a red.
TEST_F(SinglePlayerFixture, TheTimerIsReadableInItsLowTimeRed) {
    startLevel(1);
    auto* backdrop = engine.scenes().active()->root().findChild("Canvas")->findChild("Background");
    ASSERT_NE(backdrop, nullptr);
    std::uint32_t back = platform::palette::hexOf(backdrop->getComponent<platform::Image>()->color);
    platform::Text& timer = *gm().levelTimerText;
    ASSERT_TRUE(timer.bold);
    ASSERT_GE(timer.fontSize, 38);
    gm().timer = 9.5f; // into the last ten seconds
    frame();
    ASSERT_EQ(timer.color, GameManager::lowTimeColor);
    std::uint32_t red = platform::palette::hexOf(timer.color);
    EXPECT_GE(platform::palette::contrastRatio(red, back), 3.0);
    EXPECT_GT((red >> 16) & 0xFF, 2 * ((red >> 8) & 0xFF)) << "it reads as red";
    EXPECT_GE(platform::palette::contrastRatio(0xFFFFFF, back), 4.5);
}

TEST_F(SinglePlayerFixture, SpentPowerUpsHaveTheDisabledLookAndEveryLabelIsReadable) {
    startLevel(1);
    auto& root = engine.scenes().active()->root();
    expectReadable(root);
    auto& b = bar();
    for (auto* button :
         {b.timePowerUpButton, b.zoomPowerUpButton, b.hintPowerUpButton, b.autoFillPowerUpButton})
        EXPECT_FALSE(button->gameObject().getComponent<ButtonLook>()->shownOff());
    // The fresh profile allows one of each: one press spends each.
    for (auto* button :
         {b.timePowerUpButton, b.zoomPowerUpButton, b.hintPowerUpButton, b.autoFillPowerUpButton}) {
        SCOPED_TRACE(button->gameObject().name());
        click(*button);
        EXPECT_FALSE(button->interactable);
        auto* look = button->gameObject().getComponent<ButtonLook>();
        EXPECT_TRUE(look->shownOff());
        EXPECT_EQ(look->label->color, ButtonLook::offLabel);
    }
    expectReadable(root);
}

TEST_F(SinglePlayerFixture, TheEndsOfTheStripHaveTheDisabledLookAndLabelsAreReadable) {
    engine.start();
    frames(2);
    auto& m = *zarvello::LevelManagerScript::instance;
    auto* previous = m.previousButton->gameObject().getComponent<ButtonLook>();
    auto* next = m.nextButton->gameObject().getComponent<ButtonLook>();
    EXPECT_TRUE(previous->shownOff()) << "the strip opens at its first page";
    EXPECT_FALSE(next->shownOff());
    expectReadable(engine.scenes().active()->root());
    for (int i = 0; i < 20 && m.nextButton->interactable; ++i)
        click(*m.nextButton);
    EXPECT_TRUE(next->shownOff());
    EXPECT_FALSE(previous->shownOff());
    // Pressable again: the button's own face and label come back.
    click(*m.previousButton);
    EXPECT_FALSE(next->shownOff());
    EXPECT_EQ(next->label->color, next->labelColor);
}

TEST_F(SinglePlayerFixture, ResultAndPauseLabelsOnGoldAreReadable) {
    startLevel(1);
    pressBack();
    expectReadable(*gm().pauseScreen);
    pressBack();
    gm().testGameButton();
    seconds(8.0);
    expectReadable(*gm().levelCompletedScreen);
}
