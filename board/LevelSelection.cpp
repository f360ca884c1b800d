/*
 * Builds the strip of level buttons, pages it, and fills each button from the player's unlock
 * flags and saved stars. The manager names every copy with its zero-based index and the button
 * reads that name back to learn its level, so the object name is the link between the two. Shown
 * numbers and PlayerInfo::currentLevel count from one, while the unlock flags and level keys take
 * the index. A press on a button records the level, saves, and loads the single-player scene.
 */
#include "board/LevelSelection.h"

#include <algorithm>
#include <charconv>

#include "board/CardsInventory.h"
#include "board/GameManager.h"
#include "core/Instance.h"
#include "core/NullSafe.h"
#include "core/PlayerInfo.h"
#include "core/ProductInfo.h"
#include "core/Sounds.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/prefs/Prefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Scrollbar.h"
#include "platform/ui/Text.h"

namespace zarvello {

LevelManagerScript* LevelManagerScript::instance = nullptr;

using core::setPressable;

void LevelManagerScript::onCreate() {
    core::publishInstance(instance, this);
}
void LevelManagerScript::onDestroy() {
    core::retractInstance(instance, this);
}

void LevelManagerScript::onStart() {
    thisScrollRect = gameObject().getComponent<platform::ScrollRect>();
    ZV_FAIL_IF(!buttonParent || !buttonPrefab, , "LevelManagerScript needs buttonParent and buttonPrefab");
    // The strip is sized from the count before any button exists: 27 buttons give 27 * 286 + 30 =
    // 7752, so a change of button width has to reach buttonPitch too.
    buttonParent->rect.sizeDelta.x = static_cast<float>(buttonsCount) * buttonPitch + stripMargin;
    for (int i = 0; i < buttonsCount; ++i) {
        platform::GameObject& button = buttonPrefab(*buttonParent);
        // The name must be set before updateButtonData() runs, because the button takes its index
        // from it; the copy named "4" shows level 5.
        button.setName(std::to_string(i));
        // The copies start on the next frame; fill each one now, so the frame that opens the
        // page draws the real levels and not the template's "1, locked" five times.
        if (auto* script = button.getComponent<LevelButtonScript>())
            script->updateButtonData();
    }
}

void LevelManagerScript::scrollNext() {
    core::clickSound();
    if (!Target)
        return;
    // The clamp turns an overshoot into the exact end, which the equality test below relies on:
    // 0.95 + 0.1 becomes 1.0 and the next button goes off.
    Target->setValue(std::clamp(Target->value() + Step, 0.0f, 1.0f));
    setPressable(nextButton, Target->value() != 1.0f);
    setPressable(previousButton, true);
}

void LevelManagerScript::scrollPrevoius() {
    core::clickSound();
    if (!Target)
        return;
    Target->setValue(std::clamp(Target->value() - Step, 0.0f, 1.0f));
    // Read after the move, so the press that lands on 0 also switches the previous button off.
    bool atStart = Target->value() == 0.0f;
    setPressable(nextButton, true);
    setPressable(previousButton, !atStart);
}

const platform::ClassInfo& LevelManagerScript::table() {
    static const platform::ClassInfo info = platform::Reflect<LevelManagerScript>("LevelManagerScript")
                                                .staticField("instance", &LevelManagerScript::instance)
                                                .field("buttonParent", &LevelManagerScript::buttonParent)
                                                .field("buttonsCount", &LevelManagerScript::buttonsCount)
                                                .field("thisScrollRect", &LevelManagerScript::thisScrollRect)
                                                .field("Target", &LevelManagerScript::Target)
                                                .field("Step", &LevelManagerScript::Step)
                                                .field("nextButton", &LevelManagerScript::nextButton)
                                                .field("previousButton", &LevelManagerScript::previousButton)
                                                .op("scrollNext", &LevelManagerScript::scrollNext)
                                                .op("scrollPrevoius", &LevelManagerScript::scrollPrevoius)
                                                .build();
    return info;
}

bool LevelButtonScript::isUnlocked(int levelIndex) {
    // The range test comes first and short-circuits, so a negative or too large index gives false
    // without touching the array. Only the value 1 counts as unlocked.
    return levelIndex >= 0 && levelIndex < PlayerInfo::unlockedLevelCount &&
           PlayerInfo::unlockedLevels[static_cast<std::size_t>(levelIndex)] == 1;
}

void LevelButtonScript::updateButtonData() {
    const std::string& name = gameObject().name();
    int id = 0;
    // id stays 0 when the name does not start with a number, and characters after the leading
    // digits are ignored.
    std::from_chars(name.data(), name.data() + name.size(), id);
    level_ID = id;
    if (levelNameText)
        levelNameText->text = std::to_string(level_ID + 1);
    if (levelLockedNameText)
        levelLockedNameText->text = std::to_string(level_ID + 1);
    levelname = GameManager::levelKey(level_ID);
    platform::Prefs* prefs = PlayerInfo::prefs();
    bool unlocked = isUnlocked(level_ID);
    // Stars of a level that is locked (a record left behind, or a level past the unlock flags)
    // are not shown: a locked button shows the empty stars.
    int best = unlocked && prefs ? prefs->getInt(levelname, 0) : 0;
    // All displays go off before one goes on, because this method runs more than once per button
    // (from the manager and again from onStart()) and the stars may differ between calls.
    for (auto* display : levelStarsGameObject)
        if (display)
            display->setActive(false);
    // best doubles as the array index: 2 stars light entry 2. A stored value outside 0 to 3 lights
    // none.
    if (best >= 0 && best < static_cast<int>(levelStarsGameObject.size()) &&
        levelStarsGameObject[static_cast<std::size_t>(best)])
        levelStarsGameObject[static_cast<std::size_t>(best)]->setActive(true);
    if (level_Lock_Icon)
        level_Lock_Icon->setActive(!unlocked);
    if (level_Unlock_Icon)
        level_Unlock_Icon->setActive(unlocked);
}

void LevelButtonScript::selectLevelButtonFun() {
    // The flag is static and outlives a scene change, so it is cleared here in case an earlier
    // game left it set.
    CardsInventory::isMultPlayerMode = false;
    core::clickSound();
    // Counts from one: index 4 is stored as 5. This and the counter are set before SaveValues(),
    // and the scene change comes last.
    PlayerInfo::currentLevel = level_ID + 1;
    PlayerInfo::gamePlayCounter += 1;
    PlayerInfo::SaveValues();
    engine().scenes().load(ProductInfo::SinglePlayer);
}

const platform::ClassInfo& LevelButtonScript::reflection() const {
    static const platform::ClassInfo info =
        platform::Reflect<LevelButtonScript>("LevelButtonScript")
            .field("level_ID", &LevelButtonScript::level_ID)
            .field("levelname", &LevelButtonScript::levelname)
            .field("levelNameText", &LevelButtonScript::levelNameText)
            .field("levelLockedNameText", &LevelButtonScript::levelLockedNameText)
            .field("levelStarsGameObject", &LevelButtonScript::levelStarsGameObject)
            .field("level_Lock_Icon", &LevelButtonScript::level_Lock_Icon)
            .field("level_Unlock_Icon", &LevelButtonScript::level_Unlock_Icon)
            .op("updateButtonData", &LevelButtonScript::updateButtonData)
            .op("selectLevelButtonFun", &LevelButtonScript::selectLevelButtonFun)
            .build();
    return info;
}

} // namespace zarvello
