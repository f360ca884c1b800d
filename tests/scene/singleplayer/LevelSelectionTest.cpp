// The level-selection page: button data from the profile, locks, paging and starting a level.
#include "SinglePlayerFixture.h"

#include "board/ClickBlocker.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Scrollbar.h"

using namespace sptest;
using zarvello::GameManager;
using zarvello::LevelButtonScript;
using zarvello::LevelManagerScript;
using zarvello::PlayerInfo;

namespace {
struct Page {
    LevelManagerScript* manager;
    std::vector<LevelButtonScript*> buttons;
    int starsShown(int index) const {
        auto& displays = buttons[static_cast<std::size_t>(index)]->levelStarsGameObject;
        int shown = -1, count = 0;
        for (int s = 0; s < 4; ++s)
            if (displays[static_cast<std::size_t>(s)]->activeSelf()) {
                shown = s;
                ++count;
            }
        return count == 1 ? shown : -1;
    }
    bool locked(int index) const {
        auto* b = buttons[static_cast<std::size_t>(index)];
        EXPECT_NE(b->level_Lock_Icon->activeSelf(), b->level_Unlock_Icon->activeSelf());
        return b->level_Lock_Icon->activeSelf();
    }
};

Page openPage(SinglePlayerFixture& f, platform::Engine& engine) {
    engine.start();
    f.frames(2);
    Page page{LevelManagerScript::instance, {}};
    EXPECT_NE(page.manager, nullptr);
    for (auto& child : page.manager->buttonParent->children())
        page.buttons.push_back(child->getComponent<LevelButtonScript>());
    return page;
}
} // namespace

TEST_F(SinglePlayerFixture, AFreshProfileShowsOnlyLevelOneUnlocked) {
    Page page = openPage(*this, engine);
    ASSERT_EQ(page.buttons.size(), 27u);
    EXPECT_EQ(page.manager->buttonParent->rect.sizeDelta.x, 7752);
    for (int i = 0; i < 27; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(page.buttons[static_cast<std::size_t>(i)]->level_ID, i);
        EXPECT_EQ(page.buttons[static_cast<std::size_t>(i)]->levelNameText->text, std::to_string(i + 1));
        EXPECT_EQ(page.buttons[static_cast<std::size_t>(i)]->levelname, "Level " + std::to_string(i));
        EXPECT_EQ(page.starsShown(i), 0);
        EXPECT_EQ(page.locked(i), i != 0);
    }
}

// The buttons are made in the page's start step and start only on the next frame; the frame that
// makes them already draws each with its own number and lock, not the template's.
TEST_F(SinglePlayerFixture, TheFrameThatMakesTheButtonsShowsTheirOwnData) {
    engine.start();
    frames(1);
    ASSERT_NE(LevelManagerScript::instance, nullptr);
    auto& made = LevelManagerScript::instance->buttonParent->children();
    ASSERT_EQ(made.size(), 27u);
    for (int i : {0, 1, 26}) {
        SCOPED_TRACE(i);
        auto* b = made[static_cast<std::size_t>(i)]->getComponent<LevelButtonScript>();
        EXPECT_EQ(b->levelNameText->text, std::to_string(i + 1));
        EXPECT_EQ(b->level_Lock_Icon->activeSelf(), i != 0);
    }
}

TEST_F(SinglePlayerFixture, ButtonsShowBestStarsAndUnlocksAndLevelsPastTheFlagsStayLocked) {
    prefs.setInt("Level 0", 2);
    prefs.setInt("Level 1", 0);
    PlayerInfo::unlockedLevels[1] = 1;
    PlayerInfo::unlockedLevels.fill(1); // everything the profile can unlock
    Page page = openPage(*this, engine);
    EXPECT_EQ(page.starsShown(0), 2);
    EXPECT_EQ(page.starsShown(1), 0);
    EXPECT_FALSE(page.locked(1));
    EXPECT_FALSE(page.locked(24));
    EXPECT_TRUE(page.locked(25));
    EXPECT_TRUE(page.locked(26));
}

TEST_F(SinglePlayerFixture, ALockedButtonCannotStartItsLevel) {
    Page page = openPage(*this, engine);
    auto& lockedButton = page.buttons[1]->gameObject();
    // Bring the button into view first (the strip scrolls with the scrollbar).
    platform::click(engine, lockedButton);
    frames(2);
    EXPECT_EQ(engine.scenes().active()->name(), "MenuScene");
    EXPECT_EQ(PlayerInfo::gamePlayCounter, 0);
    EXPECT_EQ(page.buttons[1]->level_Lock_Icon->getComponent<zarvello::board::ClickBlocker>()->swallowed, 1);
    // The press is answered: a line under the strip says why, for a few seconds.
    platform::GameObject* notice = page.manager->gameObject().findChild("LockedNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->activeInHierarchy());
    EXPECT_EQ(notice->getComponent<platform::Text>()->text,
              "Level 2 is locked: earn a star in level 1 to open it.");
    seconds(3);
    EXPECT_FALSE(notice->activeInHierarchy());
}

TEST_F(SinglePlayerFixture, ChoosingLevelThreeSetsTheLevelAndCountsAGame) {
    PlayerInfo::unlockedLevels[2] = 1;
    PlayerInfo::gamePlayCounter = 4;
    zarvello::CardsInventory::isMultPlayerMode = true;
    Page page = openPage(*this, engine);
    platform::click(engine, page.buttons[2]->gameObject());
    frame();
    EXPECT_EQ(PlayerInfo::currentLevel, 3);
    EXPECT_EQ(PlayerInfo::gamePlayCounter, 5);
    EXPECT_EQ(pref("GAMEOVER"), 5);
    EXPECT_FALSE(zarvello::CardsInventory::isMultPlayerMode);
    EXPECT_EQ(engine.scenes().active()->name(), "SinglePlayer");
}

TEST_F(SinglePlayerFixture, PagingClampsAtBothEndsOfTheStrip) {
    Page page = openPage(*this, engine);
    auto& m = *page.manager;
    EXPECT_FALSE(m.previousButton->interactable);
    // Previous on the first page keeps the value at 0.
    click(*m.previousButton); // not pressable: swallowed
    m.scrollPrevoius();
    EXPECT_EQ(m.Target->value(), 0);
    EXPECT_FALSE(m.previousButton->interactable);
    EXPECT_TRUE(m.nextButton->interactable);
    // Ten presses of next: the same float sum decides whether the last one lands exactly on 1.
    float expected = 0;
    for (int i = 0; i < 10; ++i) {
        click(*m.nextButton);
        expected = std::clamp(expected + m.Step, 0.0f, 1.0f);
        EXPECT_FLOAT_EQ(m.Target->value(), expected);
        EXPECT_TRUE(m.previousButton->interactable);
    }
    EXPECT_EQ(m.nextButton->interactable, m.Target->value() != 1.0f);
    m.scrollNext();
    EXPECT_EQ(m.Target->value(), 1.0f);
    EXPECT_FALSE(m.nextButton->interactable);
    // The scroll view follows the scrollbar: the last button comes into view.
    frame();
    EXPECT_NEAR(page.manager->thisScrollRect->horizontalNormalizedPosition(), 1.0f, 1e-4f);
    click(*m.previousButton);
    EXPECT_TRUE(m.nextButton->interactable);
    EXPECT_TRUE(m.previousButton->interactable);
}

// Every page of the strip shows five whole buttons between the arrows: none is cut by the
// viewport's edge or lies under an arrow, and a button outside the viewport cannot be pressed.
TEST_F(SinglePlayerFixture, EveryPageShowsWholeButtonsBetweenTheArrows) {
    Page page = openPage(*this, engine);
    auto& m = *page.manager;
    const platform::Rect view = m.thisScrollRect->viewport->cachedRect();
    for (auto* arrow : {m.previousButton, m.nextButton}) {
        const platform::Rect a = arrow->gameObject().cachedRect();
        EXPECT_TRUE(a.x + a.w <= view.x || a.x >= view.x + view.w)
            << arrow->gameObject().name() << " overlaps the strip";
    }
    std::vector<int> firstShown;
    for (int press = 0; press < 8; ++press) {
        frame();
        int shown = 0, first = -1;
        for (std::size_t i = 0; i < page.buttons.size(); ++i) {
            const platform::Rect b = page.buttons[i]->gameObject().cachedRect();
            const bool inside = b.x >= view.x - 0.5f && b.x + b.w <= view.x + view.w + 0.5f;
            const bool outside = b.x + b.w <= view.x + 0.5f || b.x >= view.x + view.w - 0.5f;
            EXPECT_TRUE(inside || outside) << "button " << i << " is cut at value " << m.Target->value();
            if (inside && first < 0)
                first = static_cast<int>(i);
            shown += inside;
            if (outside) { // a press on what the viewport hides reaches nothing of this button
                EXPECT_NE(platform::hitTest(engine, b.center()), &page.buttons[i]->gameObject());
            }
        }
        EXPECT_EQ(shown, 5) << "at value " << m.Target->value();
        firstShown.push_back(first);
        m.scrollNext();
    }
    EXPECT_EQ(firstShown, (std::vector<int>{0, 5, 10, 15, 20, 22, 22, 22}));
}

// One rule for the selection and the results: "Next" opens only a level the selection shows
// unlocked. Level 25 has no level after it that can ever be unlocked (the profile keeps 25 flags);
// a level finished without stars unlocks nothing.
TEST_F(SinglePlayerFixture, NextReachesOnlyALevelTheSelectionShowsUnlocked) {
    struct Case {
        const char* name;
        int level;
        bool allFlags;
        double solveAt; // seconds into the level; 0: at once
        bool nextOpen;
    } cases[] = {
        {"level 1 with three stars", 1, false, 0, true},
        {"level 1 without stars", 1, false, 13.8, false},
        {"level 25, the last one with a flag", 25, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs.deleteAll();
        PlayerInfo::resetForTest();
        PlayerInfo::Init();
        if (c.allFlags)
            PlayerInfo::unlockedLevels.fill(1);
        startLevel(c.level);
        if (c.solveAt > 0)
            seconds(c.solveAt);
        gm().testGameButton();
        seconds(8.0); // stars, counters and the progress count, then the end controls
        auto& next = *find("/Canvas/LevelCompleted/Panel/NextLevel").getComponent<platform::Button>();
        ASSERT_TRUE(next.gameObject().activeInHierarchy());
        EXPECT_EQ(next.interactable, c.nextOpen);
        EXPECT_EQ(next.gameObject().getComponent<zarvello::ui::ButtonLook>()->shownOff(), !c.nextOpen);
        EXPECT_EQ(GameManager::nextLevelOpen(), LevelButtonScript::isUnlocked(c.level));
        gm().nextLevelButton(); // as the driver would call it, past the greyed button
        frame();
        frame();
        EXPECT_EQ(PlayerInfo::currentLevel, c.nextOpen ? c.level + 1 : c.level);
        EXPECT_EQ(engine.scenes().active()->name(), "SinglePlayer");
    }
}

TEST_F(SinglePlayerFixture, StarsOfALevelThatIsLockedAreNotShown) {
    PlayerInfo::unlockedLevels.fill(1);
    PlayerInfo::unlockedLevels[4] = 0;
    prefs.setInt("Level 4", 2);  // left behind by an older profile
    prefs.setInt("Level 25", 3); // level 26 played through "Next" by an older build
    prefs.setInt("Level 26", 1);
    prefs.setInt("Level 3", 3);
    Page page = openPage(*this, engine);
    EXPECT_EQ(page.starsShown(3), 3);
    for (int locked : {4, 25, 26}) {
        SCOPED_TRACE(locked);
        EXPECT_TRUE(page.locked(locked));
        EXPECT_EQ(page.starsShown(locked), 0);
    }
}

TEST_F(SinglePlayerFixture, ALockedButtonShowsItsNumberOnTheLockCover) {
    Page page = openPage(*this, engine);
    for (int i : {1, 5, 26}) {
        SCOPED_TRACE(i);
        auto* b = page.buttons[static_cast<std::size_t>(i)];
        ASSERT_NE(b->levelLockedNameText, nullptr);
        EXPECT_EQ(b->levelLockedNameText->text, std::to_string(i + 1));
        EXPECT_TRUE(b->levelLockedNameText->gameObject().activeInHierarchy());
        EXPECT_FALSE(b->levelNameText->gameObject().activeInHierarchy());
    }
}
