/*
 * Builds the overlay screens of a level under one root: two result screens, a pause screen and the
 * profile panel, each left inactive. Building and wiring go together: as objects are made, their
 * addresses are stored in the GameManager, and button clicks are bound to its operations by name.
 * The result screens share helpers for the stars, the counters and the button row, and both append
 * to the same button list. The profile panel's progress bar is held by the GameManager and by the
 * Profile component alike.
 */
#include "scenes/SinglePlayerScreens.h"

#include "board/GameManager.h"
#include "board/NextLevelGate.h"
#include "core/PlayerInfo.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectMask.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "scenes/ScreenDim.h"
#include "scenes/Widgets.h"
#include "social/Profile.h"

#include "platform/render/ArtCatalog.h"

namespace zarvello::singleplayer {

namespace {

using ui::at;

// A full-screen dim that also keeps the pointer off the board below; the advert banner takes the
// same shade while it is shown.
platform::GameObject& dimmedScreen(platform::Scene& scene, platform::GameObject& root, const char* name) {
    auto& screen = scene.create(name, &root);
    screen.rect = at(0, 0, 1920, 1080);
    screen.addComponent<ui::ScreenDim>();
    // Made before the caller adds its panel, so it lies behind the panel and takes the clicks that
    // miss it.
    ui::image(scene, screen, {.name = "Dim", .color = ui::ScreenDim::shade, .raycastTarget = true});
    screen.setActive(false);
    return screen;
}

// Children are placed from the panel's top-left corner, with y growing downward: on the 800 high
// result panels the title sits at y 20 and the buttons run from 640 to 760.
platform::GameObject& panel(platform::Scene& scene, platform::GameObject& parent,
                            platform::RectTransform rect) {
    return ui::image(scene, parent, {.name = "Panel", .rect = rect, .sprite = "panel", .raycastTarget = true})
        .gameObject();
}

// One button of a result screen. A click runs operation, which is given as text, so the compiler
// does not check it against GameManager.
struct EndButtonDef {
    const char* name;
    const char* label;
    const char* sprite;
    const char* operation;
    platform::Color labelColor = ui::palette::white; // ink on gold
};

// Lays the buttons out as one centred row and binds them to the level. They are hidden one by one,
// apart from their screen, so showing the screen is not enough: they must also be switched on
// through levelCompletedUiButtons.
void endControls(platform::Scene& scene, platform::GameObject& panelObject, GameManager& level,
                 std::initializer_list<EndButtonDef> defs) {
    float width = 250, gap = 40;
    // Three buttons take 3 * 250 + 2 * 40 = 830, so they start at (900 - 830) / 2 = 35, then 325
    // and 615. Two take 540 and start at 180 and 470. The 900 is the panel's width and must change
    // with it.
    float total = static_cast<float>(defs.size()) * width + static_cast<float>(defs.size() - 1) * gap;
    float x = (900 - total) / 2;
    for (const EndButtonDef& def : defs) {
        auto& b = ui::button(scene, panelObject,
                             {.name = def.name,
                              .rect = at(x, 640, width, 120),
                              .label = def.label,
                              .sprite = def.sprite,
                              .color = platform::colors::white,
                              .labelColor = def.labelColor,
                              .fontSize = 46});
        b.onClick.addCall(level, def.operation);
        // The gate is chosen by operation name, not by label or position, so this text must stay
        // equal to the one in the button table. string_view makes the test compare characters, not
        // pointers.
        if (std::string_view(def.operation) == "nextLevelButton")
            b.gameObject().addComponent<NextLevelGate>().button = &b;
        b.gameObject().setActive(false);
        // The failed screen's buttons join the same list: screens() adds the three of the
        // completed screen, then the two of the failed one.
        level.levelCompletedUiButtons.push_back(&b.gameObject());
        x += width + gap;
    }
}

// Three empty stars; with `earned` the star objects that the results show one by one sit on top.
void starRow(platform::Scene& scene, platform::GameObject& panelObject,
             std::vector<platform::GameObject*>* earned) {
    for (int i = 0; i < 3; ++i) {
        // Stars land at x 205, 375 and 545; the last ends at 695, which leaves 205 on both sides
        // of the 900 wide panel. The middle one sits 30 higher.
        float x = 205 + static_cast<float>(i) * 170, y = i == 1 ? 120 : 150;
        ui::image(
            scene, panelObject,
            {.name = "StarEmpty" + std::to_string(i + 1), .rect = at(x, y, 150, 150), .sprite = "starEmpty"});
        if (!earned)
            continue;
        auto& star =
            ui::image(scene, panelObject,
                      {.name = "Star" + std::to_string(i + 1), .rect = at(x, y, 150, 150), .sprite = "star"});
        star.gameObject().setActive(false);
        // Added from left to right, so the first n entries are the first n stars of the row.
        earned->push_back(&star.gameObject());
    }
}

struct Counters {
    platform::Text* cards;
    platform::Text* time;
};
Counters counters(platform::Scene& scene, platform::GameObject& panelObject) {
    // Makes a fixed label with the value text beside it and returns only the value, the part that
    // changes.
    auto row = [&](const char* label, const char* name, float y) {
        ui::text(scene, panelObject,
                 {.name = std::string(name) + "Label",
                  .rect = at(150, y, 300, 90),
                  .text = label,
                  .fontSize = 50,
                  .alignment = platform::TextAnchor::MiddleLeft});
        return &ui::text(scene, panelObject,
                         {.name = name,
                          .rect = at(430, y, 320, 90),
                          .text = "   0",
                          .fontSize = 56,
                          .alignment = platform::TextAnchor::MiddleLeft});
    };
    return {row("Cards", "CardsCount", 340), row("Time", "TimeCount", 450)};
}

void completedScreen(platform::Scene& scene, platform::GameObject& root, GameManager& level) {
    auto& screen = dimmedScreen(scene, root, "LevelCompleted");
    level.levelCompletedScreen = &screen;
    // Starts at y 215, just below the profile panel, which ends at 12 + 190 = 202, so both can be
    // seen together.
    auto& p = panel(scene, screen, at(510, 215, 900, 800));
    ui::text(scene, p,
             {.name = "Title",
              .rect = at(0, 20, 900, 100),
              .text = "Level Completed!",
              .fontSize = 70,
              .color = platform::Color::rgb(0x23853A)});
    starRow(scene, p, &level.stars);
    auto c = counters(scene, p);
    level.levelCompletedCardsCount = c.cards;
    level.levelCompletedTimeCount = c.time;
    endControls(scene, p, level,
                {{"NextLevel", "Next", "buttonGold", "nextLevelButton", ui::palette::goldInk},
                 {"Replay", "Replay", "buttonBlue", "replayButton"},
                 {"Menu", "Menu", "buttonRed", "mainMenuButton"}});
}

void failedScreen(platform::Scene& scene, platform::GameObject& root, GameManager& level) {
    auto& screen = dimmedScreen(scene, root, "LevelFailed");
    level.levelFailedScreen = &screen;
    auto& p = panel(scene, screen, at(510, 215, 900, 800));
    ui::text(scene, p,
             {.name = "Title",
              .rect = at(0, 20, 900, 100),
              .text = "Time's Up!",
              .fontSize = 70,
              .color = platform::Color::rgb(0xA8302B)});
    // With no list passed, only the empty stars are made and level.stars keeps just those of the
    // completed screen.
    starRow(scene, p, nullptr);
    auto c = counters(scene, p);
    level.levelFailedCardsCount = c.cards;
    level.levelFailedTimeCount = c.time;
    endControls(
        scene, p, level,
        {{"Replay", "Retry", "buttonBlue", "replayButton"}, {"Menu", "Menu", "buttonRed", "mainMenuButton"}});
}

void pauseScreen(platform::Scene& scene, platform::GameObject& root, GameManager& level) {
    auto& screen = dimmedScreen(scene, root, "PauseScreen");
    level.pauseScreen = &screen;
    auto& p = panel(scene, screen, at(610, 300, 700, 560));
    ui::text(scene, p, {.name = "Title", .rect = at(0, 40, 700, 110), .text = "Paused", .fontSize = 80});
    // The two buttons of this screen do not go through endControls and are not hidden on their
    // own, so they appear together with the screen.
    auto& resume = ui::button(scene, p,
                              {.name = "Resume",
                               .rect = at(170, 200, 360, 130),
                               .label = "Resume",
                               .sprite = "buttonGold",
                               .color = platform::colors::white,
                               .labelColor = ui::palette::goldInk,
                               .fontSize = 50});
    resume.onClick.addCall(level, "resumeGameButton");
    auto& menu = ui::button(scene, p,
                            {.name = "Menu",
                             .rect = at(170, 370, 360, 130),
                             .label = "Menu",
                             .sprite = "buttonRed",
                             .color = platform::colors::white,
                             .labelColor = ui::palette::white,
                             .fontSize = 50});
    menu.onClick.addCall(level, "mainMenuButton");
}

// The player's profile: avatar, name, flag, player level and the progress toward the next one. A
// profile box: it shows the profile each time it opens and after a level-up (ProfileChanged);
// in between, the results move the progress.
void profilePanel(platform::Scene& scene, platform::GameObject& root, GameManager& level) {
    // Left of the level's advert banner (top right, over every screen), so that the banner never
    // hides the name or the flag on the pause and results screens.
    auto& p = ui::image(scene, root,
                        {.name = "PlayerProfile",
                         .rect = at(320, 12, 800, 190),
                         .sprite = "panel",
                         .raycastTarget = true})
                  .gameObject();
    level.playerProfile = &p;
    auto& profile = p.addComponent<Profile>();
    // Slots are filled by avatar number, so a picture missing from the catalogue leaves its own
    // slot alone and does not shift the later ones.
    for (int i = 0; i < Profile::builtInAvatarCount; ++i)
        if (platform::sprites().contains(platform::playerAvatarName(i)))
            profile.playerAvatars[static_cast<std::size_t>(i)] =
                platform::sprites().get(platform::playerAvatarName(i));
    profile.userImage = &ui::image(scene, p, {.name = "Avatar", .rect = at(24, 20, 150, 150)});
    profile.userImage->preserveAspect = true;
    // One line, cut after a whole letter with "…" at the edge of its room, so a long name never
    // runs over the flag (the mask stays as a guard).
    auto& nameRoom = scene.create("NameRoom", &p);
    // The room ends at 195 + 460 = 655, which is 21 short of the flag at 676.
    nameRoom.rect = at(195, 18, 460, 64);
    nameRoom.addComponent<platform::RectMask>();
    profile.userName = &ui::text(scene, nameRoom,
                                 {.name = "Name",
                                  .rect = at(0, 0, 460, 64),
                                  .text = PlayerInfo::player_Name,
                                  .fontSize = 44,
                                  .alignment = platform::TextAnchor::MiddleLeft});
    profile.userName->wrap = false;
    profile.userName->ellipsis = true;
    profile.flagImage = &ui::image(scene, p, {.name = "Flag", .rect = at(676, 22, 96, 72)});
    ui::text(scene, p,
             {.name = "LevelLabel",
              .rect = at(195, 80, 110, 50),
              .text = "Level",
              .fontSize = 36,
              .alignment = platform::TextAnchor::MiddleLeft});
    profile.playerLevelText = &ui::text(scene, p,
                                        {.name = "PlayerLevel",
                                         .rect = at(300, 80, 95, 50),
                                         .text = std::to_string(PlayerInfo::player_Level),
                                         .fontSize = 36,
                                         .alignment = platform::TextAnchor::MiddleLeft});

    auto& back = ui::image(
        scene, p, {.name = "ProgressSlider", .rect = at(195, 134, 470, 34), .sprite = "progressBarBack"});
    auto& sliderObject = back.gameObject();
    sliderObject.addComponent<platform::CanvasGroup>().blocksRaycasts =
        false; // shows progress, not a control
    auto& fill =
        ui::image(scene, sliderObject,
                  {.name = "Fill", .sprite = "progressBar", .color = platform::Color::rgb(0x3FBF5A)});
    auto& slider = sliderObject.addComponent<platform::Slider>();
    slider.fillRect = &fill.gameObject();
    slider.interactable = false;
    slider.setWholeNumbers(true);
    // The maximum is at least 1, so a target of 0 does not give an empty range; the text below
    // still prints the target as it is. It is set before the value, so the value goes into the
    // range it belongs to.
    slider.setMaxValue(static_cast<float>(std::max(1, PlayerInfo::playerLevelTargetProgress)));
    slider.setValue(static_cast<float>(PlayerInfo::playerLevelCurrentProgress));
    // The slider and the progress text are each held by both the GameManager and the Profile, so a
    // change made through either shows in the same place.
    level.progressSlider = &slider;
    profile.playerLevelSlider = &slider;
    level.playerCurrentProgressText =
        &ui::text(scene, p,
                  {.name = "ProgressText",
                   .rect = at(670, 124, 120, 54),
                   .text = std::to_string(PlayerInfo::playerLevelCurrentProgress) + "/" +
                           std::to_string(PlayerInfo::playerLevelTargetProgress),
                   .fontSize = 34});
    profile.playerLevelProgressText = level.playerCurrentProgressText;
    auto& gained = ui::image(scene, p,
                             {.name = "ProgressCard",
                              .rect = at(400, 84, 150, 44),
                              .sprite = "star",
                              .color = platform::Color::rgb(0xFFC933)});
    gained.preserveAspect = true;
    gained.gameObject().setActive(false);
    level.progressCardAnimationObject = &gained.gameObject();
    p.setActive(false);
}

} // namespace

// The order matters. Later siblings draw over earlier ones, so the profile panel, made last, stays
// clear of the screens' dims. The completed screen comes before the failed one, which fixes the
// order of levelCompletedUiButtons. Call this once per GameManager: a second call would overwrite
// the screen pointers and append the stars and buttons again.
void screens(platform::Scene& scene, platform::GameObject& root, GameManager& level) {
    completedScreen(scene, root, level);
    failedScreen(scene, root, level);
    pauseScreen(scene, root, level);
    profilePanel(scene, root, level);
}

} // namespace zarvello::singleplayer
