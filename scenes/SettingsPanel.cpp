/*
 * Builds the whole settings screen in one pass and hands it to a single GameSettingsScript, which
 * sits on the screen's own object. Each button's press is bound to a method of that script by
 * name, and the script receives pointers to the faces, texts and pages it works with. Two small
 * lookups, one for a button's picture and one for its label, supply those pointers. The script is
 * added before any button because every binding needs it.
 */
#include "scenes/SettingsPanel.h"

#include <utility>

#include "core/PlayerInfo.h"
#include "menus/GameSettingsScript.h"
#include "menus/SwitchCaption.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Reflect.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "scenes/ProfilePanels.h"
#include "scenes/Widgets.h"

namespace zarvello::ui {

namespace {

// One row of the main page: its label on the left and a button on the right.
platform::Button& row(platform::Scene& scene, platform::GameObject& page, const char* name,
                      const char* caption, float y, const char* label, const char* sprite) {
    // Positions inside the line are relative to it: the label ends at 480 and the button spans 520
    // to 880, the line's full width, with 5 spare above and below its 110 height.
    auto& line = scene.create(name, &page);
    line.rect = at(60, y, 880, 120);
    text(scene, line,
         {.name = "Label",
          .rect = at(0, 0, 480, 120),
          .text = caption,
          .fontSize = 48,
          .alignment = platform::TextAnchor::MiddleLeft});
    return button(scene, line,
                  {.name = "Button",
                   .rect = at(520, 5, 360, 110),
                   .label = label,
                   .sprite = sprite,
                   .labelColor = palette::white});
}

// The picture must sit on the button's own object, since the lookup is dereferenced without a
// check.
platform::Image& face(platform::Button& b) {
    return *b.gameObject().getComponent<platform::Image>();
}
// Finds the label by its child name "Text", so that name has to stay in step with what the button
// builder creates.
platform::Text& caption(platform::Button& b) {
    return *b.gameObject().findChild("Text")->getComponent<platform::Text>();
}

} // namespace

platform::GameObject& buildSettingsPanel(platform::Scene& scene, platform::GameObject& root) {
    auto& screen = scene.create("Settings", &root);
    screen.rect = at(0, 0, 1920, 1080);
    dimLayer(scene, screen);
    auto& settings = screen.addComponent<GameSettingsScript>();

    // Content keeps 60 clear at both sides: 60 + 880 = 940 of 1000. Rows are 120 high and start
    // 130 apart, from 160 to 550, so the last ends at 670, above the editor buttons at 720.
    constexpr float w = 1000, h = 900;
    auto& page = image(scene, screen,
                       {.name = "Main",
                        .rect = centred(w, h),
                        .sprite = "panel",
                        .color = palette::panel,
                        .raycastTarget = true})
                     .gameObject();
    settings.mainPanel = &page;
    auto& header =
        image(scene, page,
              {.name = "Header", .rect = at(0, 0, w, 130), .sprite = "panelDark", .color = palette::deep})
            .gameObject();
    text(scene, header,
         {.name = "Title",
          .rect = centred(600, 130),
          .text = "Settings",
          .fontSize = 60,
          .color = palette::white});
    auto& back = button(scene, header,
                        {.name = "Back",
                         .rect = at(w - 140, 10, 110, 110),
                         .label = "X",
                         .sprite = "buttonRed",
                         .labelColor = palette::white});
    // The method is given as a string, so the compiler does not notice when it is renamed; the
    // same holds for the other bindings below.
    back.onClick.addCall(settings, "settingsBackButton");

    auto& music = row(scene, page, "Music", "Music", 160, "On", "button");
    music.onClick.addCall(settings, "changeMusic");
    settings.musicButton = &face(music);
    auto& sfx = row(scene, page, "Sfx", "Sound effects", 290, "On", "button");
    sfx.onClick.addCall(settings, "changeSfx");
    settings.sfxButton = &face(sfx);
    // Pairs each switch with its own setting. The pairs hold the buttons' addresses, so the loop
    // changes the two rows just built.
    for (auto [toggle, value] :
         {std::pair{&music, &PlayerInfo::music}, std::pair{&sfx, &PlayerInfo::soundEffects}}) {
        auto& words = toggle->gameObject().addComponent<SwitchCaption>();
        words.value = value;
        words.caption = &caption(*toggle);
        // Ink reads on both faces, the green and the grey.
        words.caption->color = palette::goldInk;
    }
    // The script gets this row's text but not its face, unlike the switches above.
    auto& hand = row(scene, page, "CupsPosition", "Cups", 420, "Left", "buttonGold");
    hand.onClick.addCall(settings, "changeCupsPosition");
    caption(hand).color = palette::ink;
    settings.cupsPositionText = &caption(hand);
    auto& social = row(scene, page, "Facebook", "Social account", 550, "Disconnected", "buttonOff");
    social.onClick.addCall(settings, "checkFacebook");
    settings.facebookButton = &face(social);
    settings.facebookButtonText = &caption(social);
    // Ink reads on both of its faces, the blue and the disabled grey.
    caption(social).color = palette::goldInk;

    // The two editor buttons share the rows' outer edges: 60 to 480 and 520 to 940, with 40
    // between them.
    auto& avatar = button(scene, page,
                          {.name = "Avatar",
                           .rect = at(60, 720, 420, 120),
                           .label = "Avatar",
                           .sprite = "buttonBlue",
                           .labelColor = palette::white});
    avatar.onClick.addCall(settings, "changeProfilePic");
    auto& name = button(scene, page,
                        {.name = "Nickname",
                         .rect = at(520, 720, 420, 120),
                         .label = "Nickname",
                         .sprite = "buttonBlue",
                         .labelColor = palette::white});
    name.onClick.addCall(settings, "changeNickName");

    // The profile's own editors, as pages of this panel: their close and confirm buttons hide the
    // page and the panel brings its main page back.
    settings.changeProfileImagePanel = &profileui::avatarPicker(scene, screen);
    // Both editors hang under the screen, not under the main page, so hiding that page does not
    // hide them with it.
    settings.changeNamePanel = &profileui::nameEditor(scene, screen);

    // Only the screen is switched off here. The main page stays active beneath it and both editors
    // are already inactive, so opening the screen shows the main page alone.
    screen.setActive(false);
    return screen;
}

} // namespace zarvello::ui
