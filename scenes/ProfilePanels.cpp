// The profile's panels (see ProfilePanels.h). Sizes are reference-canvas pixels; text sizes follow
// docs/look.md (titles 60, buttons 48–52, body 36–44).
#include "scenes/ProfilePanels.h"

#include "core/PlayerInfo.h"
#include "core/Sounds.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Scene.h"
#include "platform/render/ArtCatalog.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/RectMask.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Scrollbar.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "scenes/Widgets.h"
#include "social/ChangePlayerName.h"
#include "social/FlagPicker.h"
#include "social/NameLimitHint.h"
#include "social/Profile.h"
#include "social/ProfileBackKey.h"
#include "social/ProfileImageSelector.h"

namespace zarvello {

// The click sounds even when no panel is set; only the switching depends on the pointer.
void PanelSwitch::openPanel() {
    core::clickSound();
    if (panel)
        panel->setActive(true);
}

void PanelSwitch::closePanel() {
    core::clickSound();
    hidePanel();
}

// The silent half of closePanel. The name editor's Save button binds it directly, after its call
// to the editor, so this switch adds no click of its own there.
void PanelSwitch::hidePanel() {
    if (panel)
        panel->setActive(false);
}

// Buttons reach these methods by the strings given here: the addCall lines below pass "openPanel",
// "closePanel" and "hidePanel". A renamed op has to be renamed in those calls too, and the
// compiler will not point them out. The static is built on the first call and shared by all
// switches.
const platform::ClassInfo& PanelSwitch::reflection() const {
    static const platform::ClassInfo info = platform::Reflect<PanelSwitch>("PanelSwitch")
                                                .field("panel", &PanelSwitch::panel)
                                                .op("openPanel", &PanelSwitch::openPanel)
                                                .op("closePanel", &PanelSwitch::closePanel)
                                                .op("hidePanel", &PanelSwitch::hidePanel)
                                                .build();
    return info;
}

namespace profileui {

namespace {

using platform::TextAnchor;
using ui::at;

// The loop in avatarPicker runs from 0 to builtInAvatarCount inclusive, so its last index has no
// built-in picture. Profile::socialAvatarId must lie in this range, or the selector's fb pointers
// are not set there.
constexpr int avatarChoices = Profile::builtInAvatarCount + 1; // and the social picture

// Index i holds the picture of avatar i. A sprite that the catalogue lacks leaves a null entry in
// its own place, so the later pictures keep their indexes.
std::array<platform::SpritePtr, Profile::builtInAvatarCount> builtInAvatars() {
    std::array<platform::SpritePtr, Profile::builtInAvatarCount> avatars{};
    for (int i = 0; i < Profile::builtInAvatarCount; ++i)
        if (platform::sprites().contains(platform::playerAvatarName(i)))
            avatars[static_cast<std::size_t>(i)] = platform::sprites().get(platform::playerAvatarName(i));
    return avatars;
}

// A bar that shows progress and is no control.
platform::Slider& progressBar(platform::Scene& scene, platform::GameObject& parent,
                              platform::RectTransform rect) {
    auto& back =
        ui::image(scene, parent, {.name = "ProgressSlider", .rect = rect, .sprite = "progressBarBack"});
    auto& object = back.gameObject();
    // With blocksRaycasts off, presses on the bar go through to what lies under it. In profileBox
    // that is the button covering the whole box, which would otherwise have a dead strip where the
    // bar is.
    object.addComponent<platform::CanvasGroup>().blocksRaycasts = false;
    auto& fill = ui::image(scene, object, {.name = "Fill", .sprite = "progressBar"});
    auto& slider = object.addComponent<platform::Slider>();
    slider.fillRect = &fill.gameObject();
    slider.interactable = false;
    slider.setWholeNumbers(true);
    return slider;
}

// The dimmed screen a panel lies on (it swallows every press around the panel), and the paper
// panel centred on it.
platform::GameObject& backdrop(platform::Scene& scene, platform::GameObject& parent,
                               const std::string& name) {
    auto& dim = ui::image(
        scene, parent,
        {.name = name, .color = platform::Color{0.05f, 0.07f, 0.16f, 0.72f}, .raycastTarget = true});
    // Callers switch this object on and off, not the paper panel. The panel is its child, so both
    // appear and vanish together.
    return dim.gameObject();
}

platform::GameObject& paper(platform::Scene& scene, platform::GameObject& dim, float w, float h,
                            const std::string& title) {
    // The name "Panel" is relied on: buildProfilePanels finds the pop-up's paper with
    // findChild("Panel") and dereferences the result at once. The panel takes presses itself, so
    // one that misses its buttons stops on the paper.
    auto& panel =
        ui::image(scene, dim,
                  {.name = "Panel", .rect = ui::centred(w, h), .sprite = "panel", .raycastTarget = true})
            .gameObject();
    ui::text(scene, panel, {.name = "Title", .rect = at(0, 26, w, 84), .text = title, .fontSize = 60});
    return panel;
}

// The player's name on one line, cut at the edge of its room after a whole letter and ended with
// "…": a long name (an old store, the driver) never runs over the flag or off the box.
platform::Text& nameText(platform::Scene& scene, platform::GameObject& parent, platform::RectTransform rect,
                         int fontSize) {
    // The room carries the mask and the text fills it from its top left corner. The text's size is
    // read from rect.sizeDelta, so pass a rect of fixed size, as at() gives: at(170, 14, 340, 60)
    // makes a room of 340 by 60 and a text of the same size. A stretched rect would not carry its
    // size there.
    auto& room = scene.create("NameRoom", &parent);
    room.rect = rect;
    room.addComponent<platform::RectMask>();
    // The mask stays as a guard: what the renderer draws never leaves the room.
    auto& name = ui::text(scene, room,
                          {.name = "Name",
                           .rect = at(0, 0, rect.sizeDelta.x, rect.sizeDelta.y),
                           .fontSize = fontSize,
                           .alignment = TextAnchor::MiddleLeft});
    // Without wrapping the name stays on one line, which is what gives the ellipsis an edge to cut
    // at.
    name.wrap = false;
    name.ellipsis = true;
    return name;
}

// Puts a new switch on the holder, usually a button, pointing at the panel it drives. The pointer
// is raw, so the panel has to exist for as long as the button can be pressed. The caller still has
// to bind one of the switch's ops to onClick.
PanelSwitch& switchFor(platform::GameObject& holder, platform::GameObject& panel) {
    auto& s = holder.addComponent<PanelSwitch>();
    s.panel = &panel;
    return s;
}

platform::Button& closeButton(platform::Scene& scene, platform::GameObject& panel, platform::GameObject& dim,
                              platform::RectTransform rect, const std::string& label = "Done") {
    auto& done = ui::button(scene, panel, {.name = "Done", .rect = rect, .label = label, .fontSize = 50});
    // The button sits on the paper but closes the dim around it; passing the paper here would
    // leave the dimmed screen up, still taking every press.
    done.onClick.addCall(switchFor(done.gameObject(), dim), "closePanel");
    return done;
}

} // namespace

Profile& profileBox(platform::Scene& scene, platform::GameObject& parent, const ProfileBoxDef& def) {
    auto& face = ui::image(scene, parent,
                           {.name = def.name, .rect = def.rect, .sprite = "panel", .raycastTarget = true});
    auto& box = face.gameObject();
    // The whole box is one button that answers a press by scaling. No onClick call is added in
    // this function, so what a press opens has to be bound elsewhere.
    auto& press = box.addComponent<platform::Button>();
    press.transition = platform::Selectable::Transition::Scale;
    auto& profile = box.addComponent<Profile>();
    profile.playerAvatars = builtInAvatars();

    // The circle is built before the picture and so lies under it. It shows as an even ring of 7:
    // the picture starts at 25 against 18 and is 120 wide against 134. Move or resize the two
    // together.
    ui::image(scene, box,
              {.name = "AvatarFrame",
               .rect = at(18, 18, 134, 134),
               .sprite = "circle",
               .color = ui::palette::deep});
    profile.userImage = &ui::image(scene, box, {.name = "Avatar", .rect = at(25, 25, 120, 120)});
    profile.userImage->preserveAspect = true;
    // The name's room ends at 170 + 340 = 510 and the flag starts at 524, so the mask cuts a long
    // name 14 pixels short of the flag.
    profile.userName = &nameText(scene, box, at(170, 14, 340, 60), 40);
    profile.flagImage = &ui::image(scene, box, {.name = "Flag", .rect = at(524, 20, 92, 69)});
    ui::text(scene, box,
             {.name = "LevelLabel",
              .rect = at(170, 74, 110, 44),
              .text = "Level",
              .fontSize = 32,
              .alignment = TextAnchor::MiddleLeft});
    profile.playerLevelText = &ui::text(scene, box,
                                        {.name = "PlayerLevel",
                                         .rect = at(275, 74, 100, 44),
                                         .fontSize = 36,
                                         .alignment = TextAnchor::MiddleLeft});
    profile.playerLevelSlider = &progressBar(scene, box, at(170, 124, 330, 30));
    profile.playerLevelProgressText =
        &ui::text(scene, box, {.name = "ProgressText", .rect = at(506, 110, 120, 56), .fontSize = 32});
    profile.isPopUpProfile = def.isPopUp;
    return profile;
}

// Fills the same Profile fields as profileBox, at a larger size, and adds the three statistics
// that the box does not have. The Profile component sits on the paper panel, while the returned
// object is the dim, which is the one to switch on.
platform::GameObject& profilePopUp(platform::Scene& scene, platform::GameObject& parent) {
    auto& dim = backdrop(scene, parent, "ProfilePopUp");
    constexpr float w = 1100, h = 800;
    auto& panel = paper(scene, dim, w, h, "Profile");
    auto& profile = panel.addComponent<Profile>();
    profile.isPopUpProfile = true;
    profile.playerAvatars = builtInAvatars();

    ui::image(scene, panel,
              {.name = "AvatarFrame",
               .rect = at(60, 130, 260, 260),
               .sprite = "circle",
               .color = ui::palette::deep});
    // The same ring as in the box, 15 wide here: 75 - 60 on the left and (260 - 230) / 2 in size.
    profile.userImage = &ui::image(scene, panel, {.name = "Avatar", .rect = at(75, 145, 230, 230)});
    profile.userImage->preserveAspect = true;
    profile.userName = &nameText(scene, panel, at(360, 130, 540, 72), 52);
    profile.flagImage = &ui::image(scene, panel, {.name = "Flag", .rect = at(920, 130, 120, 90)});
    ui::text(scene, panel,
             {.name = "LevelLabel",
              .rect = at(360, 214, 130, 56),
              .text = "Level",
              .fontSize = 40,
              .alignment = TextAnchor::MiddleLeft});
    profile.playerLevelText = &ui::text(scene, panel,
                                        {.name = "PlayerLevel",
                                         .rect = at(490, 214, 120, 56),
                                         .fontSize = 44,
                                         .alignment = TextAnchor::MiddleLeft});
    profile.playerLevelSlider = &progressBar(scene, panel, at(360, 290, 520, 40));
    profile.playerLevelProgressText =
        &ui::text(scene, panel, {.name = "ProgressText", .rect = at(890, 278, 160, 64), .fontSize = 38});

    // One row of the statistics: the object name, the caption, and the Profile member that
    // receives the value's text. The member pointer lets one loop wire three different fields, so
    // a further statistic needs only another line in the table and room on the panel.
    struct Stat {
        const char* name;
        const char* label;
        platform::Text* Profile::*field;
    };
    const Stat stats[] = {{"PlayerLevelValue", "Player level", &Profile::playerLevelValuesText},
                          {"CardsCollectedValue", "Cards collected", &Profile::cardsCollectedValuesText},
                          {"ChallengesWonValue", "Duels won", &Profile::playerChallengesWonText}};
    // Rows start at 400, 472 and 544, each 62 high with a gap of 10. The last ends at 606, above
    // the edit buttons that buildProfilePanels puts at 642; a fourth row would reach 678 and run
    // into them.
    float y = 400;
    for (const Stat& stat : stats) {
        ui::image(scene, panel,
                  {.name = std::string(stat.name) + "Row",
                   .rect = at(360, y, 680, 62),
                   .sprite = "panelDark",
                   .color = platform::Color{1, 1, 1, 0.18f}});
        ui::text(scene, panel,
                 {.name = std::string(stat.name) + "Label",
                  .rect = at(384, y, 420, 62),
                  .text = stat.label,
                  .fontSize = 36,
                  .alignment = TextAnchor::MiddleLeft});
        // Stores the new text in the member named by the table, so for the first row this sets
        // profile.playerLevelValuesText. The text is created empty.
        profile.*(stat.field) = &ui::text(scene, panel,
                                          {.name = stat.name,
                                           .rect = at(800, y, 216, 62),
                                           .fontSize = 40,
                                           .alignment = TextAnchor::MiddleRight});
        y += 72;
    }

    // At w - 126 = 974 and 104 wide, the button ends 22 pixels from the right edge, the same
    // distance as from the top.
    auto& close = ui::button(scene, panel,
                             {.name = "Close",
                              .rect = at(w - 126, 22, 104, 104),
                              .label = "X",
                              .sprite = "buttonRed",
                              .labelColor = ui::palette::white,
                              .fontSize = 52});
    close.onClick.addCall(switchFor(close.gameObject(), dim), "closePanel");
    dim.setActive(false);
    return dim;
}

platform::GameObject& avatarPicker(platform::Scene& scene, platform::GameObject& parent) {
    auto& dim = backdrop(scene, parent, "AvatarPicker");
    // The pitch is the distance from the start of one choice to the start of the next, so the
    // spacing below is 180 - 160 = 20. Six choices take 6 * 160 + 5 * 20 = 1060 and seven take
    // 1240, which still fits the band of 1260.
    constexpr float w = 1340, h = 560, pitch = 180, size = 160;
    auto& panel = paper(scene, dim, w, h, "Choose your avatar");
    auto& selector = panel.addComponent<ProfileImageSelector>();
    auto avatars = builtInAvatars();
    // The choices lie on a dark band, where the white frame of the chosen one stands out.
    ui::image(scene, panel, {.name = "Band", .rect = at(40, 134, w - 80, size + 32), .sprite = "panelDark"});
    // A centred row, so the six built-in choices stay centred while the social one is hidden.
    auto& row = scene.create("Choices", &panel);
    row.rect = at(0, 150, w, size);
    // The layout group places the choices, so the zero position given to each one below does not
    // matter; only its size does.
    auto& layout = row.addComponent<platform::HorizontalLayoutGroup>();
    layout.spacing = pitch - size;
    layout.childAlignment = TextAnchor::MiddleCenter;
    for (int i = 0; i < avatarChoices; ++i) {
        auto& choice = scene.create("Avatar" + std::to_string(i), &row);
        choice.rect = at(0, 0, size, size);
        // The outline fills the choice and the picture is inset by 10 on each side, leaving a ring
        // of 10 to carry the colour of the choice. It starts black and is the part that takes the
        // press.
        auto& frame = ui::image(
            scene, choice,
            {.name = "Outline", .sprite = "circle", .color = platform::colors::black, .raycastTarget = true});
        auto& picture =
            ui::image(scene, choice, {.name = "Picture", .rect = at(10, 10, size - 20, size - 20)});
        picture.preserveAspect = true;
        if (i < Profile::builtInAvatarCount)
            picture.sprite = avatars[static_cast<std::size_t>(i)];
        auto& press = choice.addComponent<platform::Button>();
        press.transition = platform::Selectable::Transition::Scale;
        // The avatar's index travels as the call's argument, stored as a 64-bit integer, so one
        // selector serves all the buttons.
        press.onClick.addCall(selector, "selectProfileImage",
                              {platform::Value(static_cast<std::int64_t>(i))});
        // Pushed in loop order, so outlineImages[i] belongs to the choice that passes i to
        // selectProfileImage. Skipping or reordering a push would break that match.
        selector.outlineImages.push_back(&frame);
        // The selector gets the whole choice as well as its picture, so it can hide the choice or
        // fill in the picture. For an index past the built-in ones the picture has no sprite yet.
        if (i == Profile::socialAvatarId) {
            selector.fbGameObject = &choice;
            selector.fbProfileImage = &picture;
        }
    }
    closeButton(scene, panel, dim, at((w - 320) / 2, 390, 320, 112));
    dim.setActive(false);
    return dim;
}

platform::GameObject& nameEditor(platform::Scene& scene, platform::GameObject& parent) {
    auto& dim = backdrop(scene, parent, "NameEditor");
    constexpr float w = 1000, h = 520;
    auto& panel = paper(scene, dim, w, h, "Your nickname");
    auto& editor = panel.addComponent<ChangePlayerName>();

    auto& box = ui::image(
        scene, panel,
        {.name = "NameInput", .rect = at(100, 140, 800, 116), .sprite = "panelDark", .raycastTarget = true});
    auto& field = box.gameObject().addComponent<platform::InputField>();
    // The nickname's rules as the player types: control characters never enter the field.
    field.characterLimit = ChangePlayerName::nameLengthLimit;
    field.textComponent = &ui::text(scene, box.gameObject(),
                                    {.name = "Text",
                                     .rect = at(30, 0, 740, 116),
                                     .fontSize = 48,
                                     .color = ui::palette::white,
                                     .alignment = TextAnchor::MiddleLeft});
    field.textComponent->wrap = false;
    // The same rect as the typed text, so the prompt stands where the first letter will appear.
    // Change both together.
    field.placeholder = &ui::text(scene, box.gameObject(),
                                  {.name = "Placeholder",
                                   .rect = at(30, 0, 740, 116),
                                   .text = "Type a name",
                                   .fontSize = 44,
                                   .color = platform::Color{1, 1, 1, 0.55f},
                                   .alignment = TextAnchor::MiddleLeft,
                                   .bold = false});
    editor.nameInputField = &field;
    // The hint line starts with the general rule, and LimitHint gets both the field and the line
    // so that it can relate one to the other.
    auto& limit = panel.addComponent<LimitHint>();
    limit.field = &field;
    limit.hint = &ui::text(scene, panel,
                           {.name = "Hint",
                            .rect = at(100, 262, 800, 44),
                            .text = LimitHint::rule(),
                            .fontSize = 28,
                            .color = ui::palette::goldInk,
                            .bold = false});

    auto& cancel = ui::button(scene, panel,
                              {.name = "Cancel",
                               .rect = at(130, 340, 340, 112),
                               .label = "Cancel",
                               .sprite = "buttonRed",
                               .labelColor = ui::palette::white,
                               .fontSize = 50});
    // Cancel only closes the panel; the editor is not called, so the typed text is not handed on
    // as a name.
    cancel.onClick.addCall(switchFor(cancel.gameObject(), dim), "closePanel");
    auto& ok = ui::button(scene, panel,
                          {.name = "Save",
                           .rect = at(530, 340, 340, 112),
                           .label = "Save",
                           .sprite = "button",
                           .fontSize = 50});
    // The name is handed over first and the panel hidden second, so the editor is still active
    // when it reads the field. The second call takes no result from the first: the panel closes
    // whether or not the name was accepted.
    ok.onClick.addCall(editor, "updatePlayerName");
    ok.onClick.addCall(switchFor(ok.gameObject(), dim), "hidePanel");
    dim.setActive(false);
    return dim;
}

namespace {

// The width includes the frame but the height does not. A button is therefore 120 by 90 + 2 * 6 =
// 102, and the picture inside it 120 - 12 = 108 by 90.
constexpr float flagWidth = 120, flagHeight = 90, flagFrame = 6;

// One flag button: the template the row copies once per country.
FlagButton& flagButton(platform::GameObject& row) {
    // The function is stored as Example's buttonPrefab and is handed only the row, so it takes the
    // scene from there. The row must already belong to a scene.
    platform::Scene& scene = *row.scene();
    auto& object = scene.create("FlagButton", &row);
    object.rect = at(0, 0, flagWidth, flagHeight + 2 * flagFrame);
    auto& flag = object.addComponent<FlagButton>();
    // A plain rectangle behind the picture, of which only the edge of 6 stays visible. FlagButton
    // gets both images, the outline to colour and the picture to fill.
    auto& outline = object.addComponent<platform::Image>();
    outline.color = platform::colors::black;
    auto& press = object.addComponent<platform::Button>();
    press.transition = platform::Selectable::Transition::Scale;
    press.onClick.addCall(flag, "activateFlag");
    auto& picture =
        ui::image(scene, object,
                  {.name = "Flag", .rect = at(flagFrame, flagFrame, flagWidth - 2 * flagFrame, flagHeight)});
    flag.flagOutline = &outline;
    flag.flagSprite = &picture;
    return flag;
}

} // namespace

platform::GameObject& flagPicker(platform::Scene& scene, platform::GameObject& parent) {
    // An opaque sky rather than a dimmed screen: the row redraws every frame while it scrolls, and
    // blending a translucent layer over the whole screen costs the software renderer about 11 ms a
    // frame (docs/performance.md).
    auto& dim = backdrop(scene, parent, "FlagPicker");
    // The image is there to be fetched because backdrop builds the dim through ui::image.
    dim.getComponent<platform::Image>()->color = ui::palette::night;
    constexpr float w = 1720, h = 860;
    auto& panel = paper(scene, dim, w, h, "Choose your flag");

    // The row lies on a dark band, where the white outline of the chosen flag stands out.
    ui::image(scene, panel, {.name = "Band", .rect = at(28, 120, w - 56, 170), .sprite = "panelDark"});
    // The view is the fixed window, the row below it the content that moves. It lies inside the
    // band with 12 pixels to spare at the sides and 10 above and below, and its mask cuts off the
    // flags that have scrolled out.
    auto& view = scene.create("Flags", &panel);
    view.rect = at(40, 130, w - 80, 150);
    auto& scroll = view.addComponent<platform::ScrollRect>();
    scroll.vertical = false;
    view.addComponent<platform::RectMask>();
    auto& row = scene.create("Row", &view);
    // Anchored to the view's left edge and stretched over its height, with the pivot on the left,
    // so the row grows to the right as it gets wider. It starts with no width, since no flags
    // exist yet.
    row.rect.anchorMin = {0, 0};
    row.rect.anchorMax = {0, 1};
    row.rect.pivot = {0, 0.5f};
    row.rect.sizeDelta = {0, 0};
    auto& layout = row.addComponent<platform::HorizontalLayoutGroup>();
    // Half of the margin goes before the first flag; the cast drops any fraction.
    layout.padding.left = static_cast<int>(Example::rowMargin / 2);
    // The pitch belongs to Example, so the gap is worked out from it. From the start of one flag
    // to the next is then exactly flagPitch, and a change to flagWidth alters the gap, not the
    // step.
    layout.spacing = Example::flagPitch - flagWidth;
    layout.childAlignment = TextAnchor::MiddleLeft;
    scroll.content = &row;

    auto& track = ui::image(scene, panel,
                            {.name = "Scrollbar",
                             .rect = at(40, 300, w - 80, 36),
                             .sprite = "progressBarBack",
                             .raycastTarget = true});
    auto& bar = track.gameObject().addComponent<platform::Scrollbar>();
    auto& handle = ui::image(scene, track.gameObject(),
                             {.name = "Handle", .sprite = "progressBarGold", .raycastTarget = true});
    bar.handleRect = &handle.gameObject();
    scroll.horizontalScrollbar = &bar;

    // Example receives the row and the function that makes one button. The row has to be the
    // object with the layout group, or the copies would not be spread out.
    auto& example = view.addComponent<Example>();
    example.buttonParent = &row;
    example.buttonPrefab = flagButton;

    // The name of the flag under the pointer, and the letters that jump along the row.
    auto& finder = panel.addComponent<FlagFinder>();
    finder.scroll = &scroll;
    finder.nameText = &ui::text(
        scene, panel,
        {.name = "CountryName", .rect = at(40, 350, w - 80, 70), .text = FlagFinder::prompt, .fontSize = 44});
    auto& letters = scene.create("Letters", &panel);
    letters.rect = at(0, 440, w, 230);
    const std::vector<std::string> initials = FlagFinder::initials();
    constexpr float key = 100, gap = 12;
    // Rounds up, so the first line takes the extra letter: 25 initials give 13 and 12. With no
    // initials this is 0, but then the loop does not run and nothing is divided by it.
    const std::size_t perRow = (initials.size() + 1) / 2;
    for (std::size_t i = 0; i < initials.size(); ++i) {
        std::size_t line = i / perRow, column = i % perRow;
        // The second line holds what the first left over. It is reached only when i is at least
        // perRow, so the count here is at least 1.
        std::size_t inLine = line == 0 ? perRow : initials.size() - perRow;
        float lineWidth = static_cast<float>(inLine) * key + static_cast<float>(inLine - 1) * gap;
        // Centres each line by its own width. With 13 keys a line is 13 * 100 + 12 * 12 = 1444
        // wide and starts at (1720 - 1444) / 2 = 138; with 12 keys it is 1332 wide and starts at
        // 194.
        float x = (w - lineWidth) / 2 + static_cast<float>(column) * (key + gap);
        auto& b = ui::button(scene, letters,
                             {.name = initials[i],
                              .rect = at(x, static_cast<float>(line) * (key + 18), key, key),
                              .label = initials[i],
                              .sprite = "buttonBlue",
                              .labelColor = ui::palette::white,
                              .fontSize = 48});
        // Each button has its own FlagLetter holding its letter, so the jump call needs no
        // argument.
        auto& jump = b.gameObject().addComponent<FlagLetter>();
        jump.letter = initials[i];
        b.onClick.addCall(jump, "jump");
    }
    closeButton(scene, panel, dim, at((w - 320) / 2, 710, 320, 112));
    dim.setActive(false);
    return dim;
}

// Builds the four panels as siblings under the parent, all hidden, and then links them. The
// editors must exist before the edit buttons, whose table takes their pointers. Each call adds a
// full new set and another ProfileBackKey, so one call per parent is enough.
ProfilePanels buildProfilePanels(platform::Scene& scene, platform::GameObject& parent) {
    ProfilePanels panels;
    panels.popUp = &profilePopUp(scene, parent);
    panels.avatars = &avatarPicker(scene, parent);
    panels.name = &nameEditor(scene, parent);
    panels.flags = &flagPicker(scene, parent);
    // The pop-up's edit buttons, until the settings panel opens the avatar and name editors.
    platform::GameObject& panel = *panels.popUp->findChild("Panel");
    struct Edit {
        const char* name;
        const char* label;
        platform::GameObject* opens;
        const char* sprite;
    };
    const Edit edits[] = {{"EditAvatar", "Avatar", panels.avatars, "buttonBlue"},
                          {"EditName", "Name", panels.name, "buttonBlue"},
                          {"EditFlag", "Flag", panels.flags, "buttonBlue"}};
    // The buttons start at 80, 410 and 740, each 300 wide with a gap of 30, and the last ends at
    // 1040 on a panel of 1100.
    float x = 80;
    for (const Edit& edit : edits) {
        auto& b = ui::button(scene, panel,
                             {.name = edit.name,
                              .rect = at(x, 642, 300, 112),
                              .label = edit.label,
                              .sprite = edit.sprite,
                              .labelColor = ui::palette::white,
                              .fontSize = 50});
        // The switch sits on the button in the pop-up but drives a panel outside it. Opening an
        // editor leaves the pop-up active underneath, and closing the editor shows it again.
        b.onClick.addCall(switchFor(b.gameObject(), *edit.opens), "openPanel");
        x += 330;
    }
    // The back key closes them from the innermost out (the editors lie over the pop-up, the flag
    // picker built last on top).
    auto& back = parent.addComponent<ProfileBackKey>();
    back.popUp = panels.popUp;
    back.editors = {panels.avatars, panels.name, panels.flags};
    return panels;
}

} // namespace profileui

} // namespace zarvello
