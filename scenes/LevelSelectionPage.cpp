// The level-selection page inside "MenuScene": a strip of level buttons in a horizontal scroll
// view, paged with next and previous and a scrollbar under it. Each button shows its number, its
// best stars (0-3) and a lock; the lock covers a locked button and swallows its presses, and a
// line under the strip then says why the level does not open.
#include "board/ClickBlocker.h"
#include "board/LevelSelection.h"
#include "board/LockedLevelNotice.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/RectMask.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Scrollbar.h"
#include "platform/ui/Text.h"
#include "scenes/SinglePlayerScene.h"
#include "scenes/Widgets.h"

namespace zarvello {

namespace {

using ui::at;

constexpr float buttonWidth = 256, buttonHeight = 330;
constexpr float buttonGap = LevelManagerScript::buttonPitch - buttonWidth;

// Five whole buttons a page: the viewport is five pitches and a gap wide, and one press of an
// arrow moves the strip by five pitches, so no button is left cut at a page's edge. The strip
// is 27 pitches and 30 wider, which leaves a scroll range of 22 pitches.
constexpr int buttonsPerPage = 5;
constexpr float viewportWidth = buttonsPerPage * LevelManagerScript::buttonPitch + buttonGap;
constexpr float viewportX = (1920 - viewportWidth) / 2;

float pageStep(int buttonsCount) {
    const float strip =
        static_cast<float>(buttonsCount) * LevelManagerScript::buttonPitch + LevelManagerScript::stripMargin;
    return buttonsPerPage * LevelManagerScript::buttonPitch / (strip - viewportWidth);
}

// One level button: the template the strip copies once per level.
platform::GameObject& levelButton(platform::GameObject& strip, platform::Ref<LockedLevelNotice> notice) {
    platform::Scene& scene = *strip.scene();
    auto& object = scene.create("LevelButton", &strip);
    object.rect = at(0, 0, buttonWidth, buttonHeight);
    auto& script = object.addComponent<LevelButtonScript>();
    auto& base = object.addComponent<platform::Image>();
    base.setSpriteByName("panelDark");
    auto& press = object.addComponent<platform::Button>();
    press.targetGraphic = &base;
    press.onClick.addCall(script, "selectLevelButtonFun");

    auto& unlocked =
        ui::image(scene, object, {.name = "Unlocked", .rect = at(14, 14, 228, 228), .sprite = "buttonGold"});
    script.level_Unlock_Icon = &unlocked.gameObject();
    // The gold face with the number; a locked button shows the number on its lock cover instead.
    script.levelNameText = &ui::text(scene, unlocked.gameObject(),
                                     {.name = "Number",
                                      .rect = at(0, 0, 228, 228),
                                      .text = "1",
                                      .fontSize = 110,
                                      .color = ui::palette::goldInk});
    for (int stars = 0; stars <= 3; ++stars) {
        auto& display = scene.create("Stars" + std::to_string(stars), &object);
        display.rect = at(18, 252, 220, 66);
        for (int i = 0; i < 3; ++i)
            ui::image(scene, display,
                      {.name = "Star" + std::to_string(i + 1),
                       .rect = at(static_cast<float>(i) * 74, 0, 66, 66),
                       .sprite = i < stars ? "star" : "starEmpty"});
        script.levelStarsGameObject[static_cast<std::size_t>(stars)] = &display;
    }
    // Drawn last, so it lies over the whole button and catches the pointer first.
    auto& lock = ui::image(scene, object,
                           {.name = "Lock",
                            .rect = at(0, 0, buttonWidth, buttonHeight),
                            .sprite = "panelDark",
                            .color = platform::Color{0.55f, 0.6f, 0.75f, 0.75f},
                            .raycastTarget = true});
    script.levelLockedNameText = &ui::text(scene, lock.gameObject(),
                                           {.name = "Number",
                                            .rect = at(0, 24, buttonWidth, 120),
                                            .text = "1",
                                            .fontSize = 86,
                                            .color = ui::palette::white});
    ui::image(scene, lock.gameObject(), {.name = "LockIcon", .rect = at(86, 142, 84, 94), .sprite = "lock"});
    platform::Ref<LevelButtonScript> level(&script);
    lock.gameObject().addComponent<board::ClickBlocker>().onSwallowed = [notice, level] {
        if (LockedLevelNotice* shown = notice.get())
            if (LevelButtonScript* pressed = level.get())
                shown->show(pressed->level_ID + 1);
    };
    script.level_Lock_Icon = &lock.gameObject();
    return object;
}

} // namespace

platform::GameObject& buildLevelSelectionPage(platform::Scene& scene, platform::GameObject& parent) {
    auto& page = scene.create("LevelSelection", &parent);
    page.rect = at(0, 0, 1920, 1080);
    ui::text(scene, page,
             {.name = "Title",
              .rect = at(460, 90, 1000, 130),
              .text = "Select Level",
              .fontSize = 90,
              .color = ui::palette::white});

    auto& scroll = page.addComponent<platform::ScrollRect>();
    scroll.vertical = false;
    auto& viewport = scene.create("Viewport", &page);
    viewport.rect = at(viewportX, 300, viewportWidth, 420);
    viewport.addComponent<platform::RectMask>(); // buttons scrolled past the arrows are cut off
    scroll.viewport = &viewport;
    auto& strip = scene.create("Levels", &viewport);
    // Anchored at the left edge with the full height: its width is set by the strip builder.
    strip.rect.anchorMin = {0, 0};
    strip.rect.anchorMax = {0, 1};
    strip.rect.pivot = {0, 0.5f};
    strip.rect.sizeDelta = {0, 0};
    auto& row = strip.addComponent<platform::HorizontalLayoutGroup>();
    row.padding.left = static_cast<int>(buttonGap);
    row.spacing = buttonGap;
    row.childAlignment = platform::TextAnchor::MiddleLeft;
    scroll.content = &strip;

    auto& track = ui::image(scene, page,
                            {.name = "Scrollbar",
                             .rect = at(360, 780, 1200, 36),
                             .sprite = "progressBarBack",
                             .raycastTarget = true});
    auto& bar = track.gameObject().addComponent<platform::Scrollbar>();
    auto& handle = ui::image(scene, track.gameObject(),
                             {.name = "Handle", .sprite = "progressBarGold", .raycastTarget = true});
    bar.handleRect = &handle.gameObject();
    scroll.horizontalScrollbar = &bar;

    auto& levels = page.addComponent<LevelManagerScript>();
    levels.buttonParent = &strip;
    auto& notice = page.addComponent<LockedLevelNotice>();
    notice.line = &ui::text(scene, page,
                            {.name = "LockedNotice",
                             .rect = at(360, 840, 1200, 70),
                             .fontSize = 44,
                             .color = ui::palette::white});
    notice.line->gameObject().setActive(false);
    levels.buttonPrefab = [notice = platform::Ref<LockedLevelNotice>(&notice)](
                              platform::GameObject& strip) -> platform::GameObject& {
        return levelButton(strip, notice);
    };
    levels.Target = &bar;
    levels.Step = pageStep(levels.buttonsCount);
    auto& previous = ui::button(scene, page,
                                {.name = "Previous",
                                 .rect = at(viewportX - 150, 450, 120, 120),
                                 .label = "<",
                                 .sprite = "buttonBlue",
                                 .color = platform::colors::white,
                                 .labelColor = ui::palette::white,
                                 .fontSize = 70});
    auto& next = ui::button(scene, page,
                            {.name = "Next",
                             .rect = at(viewportX + viewportWidth + 30, 450, 120, 120),
                             .label = ">",
                             .sprite = "buttonBlue",
                             .color = platform::colors::white,
                             .labelColor = ui::palette::white,
                             .fontSize = 70});
    previous.onClick.addCall(levels, "scrollPrevoius");
    next.onClick.addCall(levels, "scrollNext");
    previous.interactable = false; // the strip opens at its first page
    levels.previousButton = &previous;
    levels.nextButton = &next;

    page.setActive(false);
    return page;
}

} // namespace zarvello
