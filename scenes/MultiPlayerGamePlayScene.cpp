// "MultiPlayerGamePlay": one duel. The two profile cards face each other across the top with the
// scores and the cards left between them; the green table fills the middle (the card above its row
// of slots, or beside its column), the tray on the cups' side and the power-up bar on the other
// (swapped by the handedness setting), the buzzer under the table, quick chat in the lower corner
// and a speech bubble under each card. Above it all: the results with their coin flights and the
// rematch offer, the leave confirmation, and the connecting and connection-lost panels.
#include "scenes/MultiPlayerGamePlayScene.h"

#include <cmath>

#include "board/CardsInventory.h"
#include "duel/BotRoster.h"
#include "duel/FinalScore.h"
#include "duel/MultPowerUpsManager.h"
#include "duel/MultiPlayerProfileScript.h"
#include "duel/MultiplayerChatMessaging.h"
#include "duel/MultiplayerCountdownTimer.h"
#include "duel/MultiplayerGameManager.h"
#include "duel/MultiplayerGameplayScript.h"
#include "platform/engine/Animator.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Scene.h"
#include "platform/render/ArtCatalog.h"
#include "platform/ui/Button.h"
#include "platform/ui/GridLayoutGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/Text.h"
#include "scenes/BoardParts.h"
#include "scenes/OneTimeHint.h"
#include "scenes/Widgets.h"

namespace zarvello {

namespace {

using boardparts::cardView;
using boardparts::tableLines;
using ui::at;

constexpr int deckSize = 20; // "CardId" names 0 … 19
// Centred on the 1920-wide canvas: 318 + 1284 / 2 = 960. It ends at y = 930, which leaves the
// strip from 944 down to the buzzer. The buzzer hint takes its x from here; the zoom views, the
// gauge and the tray use figures of their own and must be moved by hand with it.
constexpr platform::Rect tableRect{318, 200, 1284, 730};
// The column of a stacked card's slots: five slots of 170×130 edge to edge; the card beside it
// keeps its rows level with them.
constexpr platform::Rect duelColumnRect{760, 239, 170, 650};
const platform::Color dim{0.05f, 0.07f, 0.16f, 0.72f};

// An object with a rect and nothing to draw. With the default rect it covers the whole 1920×1080
// canvas, so children of such a group are placed in plain canvas coordinates; a group with its own
// rect shifts its children by its corner.
platform::GameObject& group(platform::Scene& scene, platform::GameObject& parent, const char* name,
                            platform::RectTransform rect = at(0, 0, 1920, 1080)) {
    auto& g = scene.create(name, &parent);
    g.rect = rect;
    return g;
}

// A screen-wide layer that starts closed. The dim image takes the pointer, so while the screen is
// open the buttons beneath it get no presses. Content is added by the caller, who must also open
// the screen if it has to show from the start, as connection does.
platform::GameObject& dimmed(platform::Scene& scene, platform::GameObject& root, const char* name) {
    auto& screen = group(scene, root, name);
    ui::image(scene, screen, {.name = "Dim", .color = dim, .raycastTarget = true});
    screen.setActive(false);
    return screen;
}

// The panel takes the pointer too, so a press on its blank area ends there. Children are placed
// from the panel's own corner, not the canvas's.
platform::GameObject& paper(platform::Scene& scene, platform::GameObject& parent,
                            platform::RectTransform rect) {
    return ui::image(scene, parent, {.name = "Panel", .rect = rect, .sprite = "panel", .raycastTarget = true})
        .gameObject();
}

// Filled by position at the call sites, so the order of the fields is part of its use: a new field
// belongs at the end, with a default. The strings are borrowed pointers and must live until
// button() has used them.
struct ButtonSpec {
    const char* name;
    const char* label;
    const char* sprite;
    platform::RectTransform rect;
    platform::Component* target;
    // The method's name as text, looked up on target. The compiler does not check it, so renaming
    // a handler means changing the string here as well.
    const char* operation;
    platform::Color labelColor = ui::palette::white;
    int fontSize = 48;
};
// Wraps ui::button with the spec above and joins the press to its handler in one step. The
// returned reference lets a caller keep the button or add further listeners, as the buzzer does.
platform::Button& button(platform::Scene& scene, platform::GameObject& parent, const ButtonSpec& s) {
    auto& b = ui::button(scene, parent,
                         {.name = s.name,
                          .rect = s.rect,
                          .label = s.label,
                          .sprite = s.sprite,
                          .color = platform::colors::white,
                          .labelColor = s.labelColor,
                          .fontSize = s.fontSize});
    // A null target leaves the button without a call, and operation is then not read.
    if (s.target)
        b.onClick.addCall(*s.target, s.operation);
    return b;
}

// A profile card: the avatar on a disc, the flag beside it, the name and "Level N" next to them.
MultiPlayerProfileScript& profileCard(platform::Scene& scene, platform::GameObject& parent, const char* name,
                                      platform::RectTransform rect, bool mirrored, bool opponent) {
    // Everything below is placed from the card's corner and derived from its width, so one
    // function serves the 540-wide cards of the top bar and the 450-wide ones of the results. The
    // height is fixed at 166: a 146 disc with 10 above and below.
    auto& card = ui::image(scene, parent, {.name = name, .rect = rect, .sprite = "panel"}).gameObject();
    auto& profile = card.addComponent<MultiPlayerProfileScript>();
    // Mirrored, the disc keeps the same 14 margin at the right edge: on a 540 card it starts at
    // 380 and ends at 526.
    float avatarX = mirrored ? rect.sizeDelta.x - 160 : 14;
    // The text starts 6 past the disc (14 + 146 + 6 = 166). Mirrored, it starts at 14 and its 360
    // of width end at 374, again 6 short of the disc at 380.
    float textX = mirrored ? 14 : 166;
    auto align = mirrored ? platform::TextAnchor::MiddleRight : platform::TextAnchor::MiddleLeft;
    ui::image(scene, card,
              {.name = "AvatarDisc",
               .rect = at(avatarX, 10, 146, 146),
               .sprite = "circle",
               .color = opponent ? ui::palette::coral : ui::palette::mint});
    // Centred in the disc: 13 + 120 + 13 = 146.
    profile.userImage = &ui::image(scene, card, {.name = "Avatar", .rect = at(avatarX + 13, 23, 120, 120)});
    profile.userImage->preserveAspect = true;
    profile.flagImage = &ui::image(
        scene, card, {.name = "Flag", .rect = at(mirrored ? avatarX - 6 : avatarX + 96, 108, 64, 48)});
    // No flag is known yet. This turns off the image component, not its object, so showing the
    // flag takes setEnabled(true) rather than setActive(true).
    profile.flagImage->setEnabled(false);
    // The room beside the avatar: 360 on the top bar's cards, 270 on the results' narrower ones.
    const float textWidth = rect.sizeDelta.x - 180;
    profile.userName =
        &ui::text(scene, card,
                  {.name = "Name", .rect = at(textX, 22, textWidth, 64), .fontSize = 42, .alignment = align});
    // One line, ending in "…" where a long name would run over the avatar.
    profile.userName->wrap = false;
    profile.userName->ellipsis = true;
    // "Level" then the number (the controller writes the number alone), read from the avatar out.
    constexpr float numberWidth = 100, gap = 8;
    // On a 540 card, unmirrored: the word fills 166 to 246 and the number starts at 254. Mirrored:
    // the number fills 274 to 374 and the word, aligned right in 252 of width, ends at 266. The
    // gap is 8 either way, and the word still comes before the number.
    float numberX = mirrored ? textX + textWidth - numberWidth : textX + 80 + gap;
    float captionWidth = mirrored ? textWidth - numberWidth - gap : 80;
    ui::text(scene, card,
             {.name = "LevelLabel",
              .rect = at(textX, 90, captionWidth, 50),
              .text = "Level",
              .fontSize = 30,
              .color = ui::palette::goldInk,
              .alignment = align,
              .bold = false});
    profile.playerXP = &ui::text(scene, card,
                                 {.name = "Level",
                                  .rect = at(numberX, 90, mirrored ? numberWidth : textWidth - 80 - gap, 50),
                                  .fontSize = 34,
                                  .alignment = platform::TextAnchor::MiddleLeft});
    // Filled in order from 0 to 5, so a position in the list equals the number given to
    // playerAvatarName. Keep it so when avatars are added.
    for (int i = 0; i < 6; ++i)
        profile.playerAvatars.push_back(platform::sprites().get(platform::playerAvatarName(i)));
    return profile;
}

// Three coins that fly from the prize to a point (the winner's card, or back to both).
platform::GameObject& coinFlight(platform::Scene& scene, platform::GameObject& parent, const char* name,
                                 std::vector<platform::Vec2> targets) {
    // Sits at the corner of the results panel, so targets are given in that panel's coordinates.
    // Each target gets three coins, hence six for a draw.
    auto& flight = group(scene, parent, name, at(0, 0, 1000, 760));
    // Counts on across the targets, which keeps the names distinct: Coin1 to Coin3 for the first
    // target, Coin4 to Coin6 for the second.
    int n = 0;
    for (auto target : targets)
        for (int i = 0; i < 3; ++i, ++n) {
            auto& coin = ui::image(
                scene, flight,
                {.name = "Coin" + std::to_string(n + 1), .rect = at(450, 300, 90, 90), .sprite = "coin"});
            auto& animator = coin.gameObject().addComponent<platform::Animator>();
            platform::Vec2 from{450, 300};
            // A share of the clip, not seconds: the coins of one target set off at 0, 0.12 and
            // 0.24 of the way through. i restarts with the next target, so in a draw both sides
            // receive their coins in step.
            float delay = 0.12f * static_cast<float>(i);
            // The pose captures by value because it runs long after this loop's locals are gone.
            animator.addClip({.name = "Fly",
                              .duration = 0.9f,
                              .pose = [from, target, delay](platform::GameObject& o, float t) {
                                  // Stays 0 until the coin's delay has passed, then runs to 1 over
                                  // what is left of the clip. So the coins leave one after another
                                  // but land together at t = 1.
                                  float u = std::clamp((t - delay) / (1 - delay), 0.0f, 1.0f);
                                  float ease = 1 - (1 - u) * (1 - u);
                                  // Eased travel plus a hop: y grows downwards, so subtracting the
                                  // sine lifts the coin, by 120 halfway. For the target (90, 180)
                                  // at u = 0.5, ease is 0.75, which gives x = 450 - 270 = 180 and
                                  // y = 300 - 90 - 120 = 90.
                                  o.rect.anchoredPosition = {from.x + (target.x - from.x) * ease,
                                                             from.y + (target.y - from.y) * ease -
                                                                 120 * std::sin(3.14159f * u)};
                                  // Each coin shrinks into the card as it lands.
                                  float s = u < 0.8f ? 1 - 0.3f * u : 0.76f * (1 - u) / 0.2f;
                                  // The two branches meet at 0.76 when u is 0.8, and the second
                                  // falls from there to 0. Changing 0.3, 0.76 or 0.2 alone would
                                  // make the coin jump in size.
                                  o.rect.scale = {s, s};
                              }});
            // Set as the default because nothing here plays the clip by name. The group starts
            // closed, and the script opens it through the pointer it is given.
            animator.setDefaultClip("Fly");
        }
    flight.setActive(false);
    return flight;
}

// What table() hands back: borrowed pointers to components in the scene. bar is null there,
// because the power-up manager is added later, once the Controls group exists; the scene builder
// keeps its own reference to it.
struct Board {
    MultiplayerGameManager* manager;
    MultPowerUpsManager* bar;
};

// Builds two pairs of tiny marker objects, one pair per handedness, which the board uses as places
// for the power-up bar and the tray. They draw nothing; their position is what counts.
void anchors(platform::Scene& scene, platform::GameObject& parent, MultiplayerGameManager& board) {
    auto set = [&](const char* name, float barX, float trayX) {
        auto& g = group(scene, parent, name);
        auto& bar = group(scene, g, "PowerUpBar", at(barX, 380, 2, 2));
        auto& tray = group(scene, g, "Tray", at(trayX, 196, 2, 2));
        // The order is fixed: the bar's marker first, the tray's second. The board gets the bare
        // array, so swapping them would exchange the two places.
        return std::array<platform::GameObject*, 2>{&bar, &tray};
    };
    // The right-hand pair repeats the places where the bar (25, 380) and the tray (1717, 196) are
    // first built. The left-hand pair mirrors it using their widths: 1920 - 25 - 280 = 1615 for
    // the bar and 1920 - 1717 - 190 = 13 for the tray. Moving or widening either one means
    // updating both lines.
    board.rightPosition = set("RightPosition", 25, 1717);
    board.leftPosition = set("LeftPosition", 1615, 13);
}

// Shakes a line of slots sideways: three full swings of up to 22 that fade out linearly. At t = 1
// the factor (1 - t) is 0, so the line ends exactly where it began.
void addShake(platform::GameObject& line, const char* clip) {
    auto& animator = line.addComponent<platform::Animator>();
    // The resting place is read once, now. The line must already be in its final position, since
    // the clip sets it relative to this point from then on.
    platform::Vec2 base = line.rect.anchoredPosition;
    animator.addClip({.name = clip, .duration = 0.45f, .pose = [base](platform::GameObject& o, float t) {
                          float offset = 22 * std::sin(t * 6 * 3.14159f) * (1 - t);
                          o.rect.anchoredPosition = {base.x + offset, base.y};
                      }});
}

// The opponent's claim: the card slides off toward the opponent's card and is gone.
void addRemoteClaim(platform::GameObject& view, const char* clip) {
    // Adds a second clip to the animator the card view already has, next to its local claim clip.
    // The result is not checked for null, so this may be called only on an object that carries an
    // Animator.
    auto& animator = *view.getComponent<platform::Animator>();
    platform::Vec2 base = view.rect.anchoredPosition;
    animator.addClip({.name = clip,
                      .duration = 1.0f,
                      .pose =
                          [base](platform::GameObject& o, float t) {
                              // For the first quarter the card stays put and swells from 1 to 1.1.
                              // Then it speeds up to the right and upwards while shrinking to
                              // nothing: at t = 0.625, u is 0.5, so it is 175 right, 65 up and at
                              // scale 0.55.
                              float u = t < 0.25f ? 0 : (t - 0.25f) / 0.75f;
                              o.rect.anchoredPosition = {base.x + 700 * u * u, base.y - 260 * u * u};
                              float s = t < 0.25f ? 1 + 0.4f * t : 1.1f * (1 - u);
                              // The floor of 0 keeps the card from turning inside out should t
                              // ever run past 1.
                              o.rect.scale = {std::max(s, 0.0f), std::max(s, 0.0f)};
                              // Back in its place for the next card. The jump is not seen, because
                              // the scale is 0 by now; the clip leaves the scale there. The
                              // hidePair event, set for the same moment, is found by name.
                              if (t >= 1)
                                  o.rect.anchoredPosition = base;
                          },
                      .events = {{1.0f, "hidePair"}}});
}

// Builds the playing area and wires it into the manager: lines first, then the cards that refer to
// them, then the tray and the zoom views. The group covers the canvas, so the rects here are
// canvas coordinates.
Board table(platform::Scene& scene, platform::GameObject& view) {
    auto& boardObject = group(scene, view, "Board");
    auto& board = boardObject.addComponent<MultiplayerGameManager>();
    // The colours are taken by position: red, blue, green, yellow, black. A change in the order of
    // cupColours() has to be followed here.
    auto cups = boardparts::cupColours();
    board.whiteColor = platform::colors::white;
    board.redColor = cups[0];
    board.blueColor = cups[1];
    board.greenColor = cups[2];
    board.yellowColor = cups[3];
    board.blackColor = cups[4];
    anchors(scene, boardObject, board);

    auto& deck = boardObject.addComponent<CardsInventory>();
    deck.cardsInventoryItems = boardparts::deck(deckSize);
    auto [row, column] =
        tableLines(scene, boardObject, {.table = tableRect, .rowY = 600, .column = duelColumnRect}, board);
    // Comes after tableLines, because addShake takes the line's present position as its resting
    // place. The clip name differs for the row and the column.
    addShake(row, "ShakeAnimationHorizontal");
    addShake(column, "ShakeAnimationVertical");
    board.CupsOnTheTableHorizontal = &row;
    board.CupsOnTheTableVertical = &column;
    // Centred over the row (560 + 800 / 2 = 960) and ending at y = 484, well above the row at 600.
    board.horizontalCard = &cardView(scene, boardObject,
                                     {.name = "HorizontalCard",
                                      .rect = at(560, 260, 800, 224),
                                      .achievedClip = "HorizontalCardAchievedMultLocalAnim",
                                      .table = &row});
    board.verticalCard = &cardView(scene, boardObject,
                                   {.name = "VerticalCard",
                                    .rect = boardparts::stackedCardBeside(duelColumnRect, 1010, 180),
                                    .achievedClip = "VerticalCardAchievedMultLocalAnim",
                                    .table = &column});
    // Must follow cardView, as it needs the view's animator and its final position. Each card then
    // has two ways to leave: one clip for a local claim, one for the opponent's.
    addRemoteClaim(*board.horizontalCard, "HorizontalCardAchievedMultRemoteAnim");
    addRemoteClaim(*board.verticalCard, "VerticalCardAchievedMultRemoteAnim");

    // Built in the right-hand place; its corner equals the Tray marker of RightPosition. Five
    // slots of 136 with four gaps of 8 take 712 of the 730 height.
    auto tray = boardparts::tray(scene, boardObject,
                                 {.rect = at(1717, 196, 190, 730), .slotSize = {170, 136}, .spacing = 8});
    board.cupsInventoryRect = tray.root;
    board.cardParentSlot = tray.homeSlots;
    board.cards = tray.cups;
    // Row first, column second.
    deck.slots = {&row, &column};
    auto& arrangement = ui::text(scene, boardObject,
                                 {.name = "ArrangementText", .rect = at(20, 1040, 300, 36), .fontSize = 26});
    arrangement.gameObject().setActive(false); // read by the board, not shown
    deck.inventoryText = &arrangement;
    board.cardInventoryScript = &deck;

    // The zoom views over the small cards, the gauge along the table's foot.
    auto& zoomH =
        ui::image(scene, boardObject, {.name = "ZoomHorizontalCard", .rect = at(340, 214, 1240, 347)});
    auto& zoomV = ui::image(scene, boardObject, {.name = "ZoomVerticalCard", .rect = at(990, 214, 220, 700)});
    // Both zoom views are created after the cards, so they lie over them. They start closed, and
    // keep the picture's proportions whatever the shape of the rect.
    for (auto* zoom : {&zoomH, &zoomV}) {
        zoom->preserveAspect = true;
        zoom->gameObject().setActive(false);
    }
    board.zoomPowerUpHorizontalCard = &zoomH.gameObject();
    board.zoomPowerUpVerticalCard = &zoomV.gameObject();
    auto& gauge =
        ui::image(scene, boardObject,
                  {.name = "ZoomGauge", .rect = at(660, 906, 600, 20), .sprite = "progressBarGold"});
    // A filled image draws just a part of itself, which is what lets a plain bar work as a gauge.
    gauge.type = platform::Image::Type::Filled;
    // Turns off the image alone; its object stays active, unlike the zoom views above, which are
    // closed as objects.
    gauge.setEnabled(false);
    board.zoomCardSlider = &gauge;
    return {&board, nullptr};
}

// Quick chat: the button, the panel of lines and emotes, and the four bubbles.
void chat(platform::Scene& scene, platform::GameObject& view, platform::GameObject& controls) {
    auto& chatObject = group(scene, view, "QuickChat");
    auto& messaging = chatObject.addComponent<MultiplayerChatMessaging>();
    // The buttons below are made from this list and send a position in it, so it has to be filled
    // before they are built.
    messaging.chatMessages = duel::quickChatLines();
    for (int i = 0; i < duel::quickChatEmoteCount; ++i)
        messaging.emoteSprites.push_back(platform::sprites().get(platform::emoteName(i)));
    messaging.inGameMessage = duel::botChatLines();
    messaging.inGameEmotes = duel::botEmotes();

    // The button goes under the controls while the panel and the bubbles go under the view. Hiding
    // the controls therefore takes away the button but leaves a bubble that is showing.
    button(scene, controls,
           {"ChatButton", "Chat", "buttonBlue", at(330, 946, 190, 116), &messaging, "chatPanelButton",
            ui::palette::white, 46});

    auto& panel =
        ui::image(
            scene, chatObject,
            {.name = "ChatPanel", .rect = at(330, 250, 1000, 680), .sprite = "panel", .raycastTarget = true})
            .gameObject();
    messaging.chatPanel = &panel;
    // The twelve lines in two columns of six: one column of twelve would run far below the panel.
    auto& lines = group(scene, panel, "Lines", at(24, 24, 560, 632));
    auto& columns = lines.addComponent<platform::GridLayoutGroup>();
    // Two cells of 274 and a gap of 12 fill the 560 width exactly. Six rows of 96 with gaps of 8
    // take 616 of the 632 height, so a thirteenth line would need smaller cells.
    columns.cellSize = {274, 96};
    columns.spacing = {12, 8};
    columns.constraint = platform::GridLayoutGroup::Constraint::FixedColumnCount;
    columns.constraintCount = 2;
    for (std::size_t i = 0; i < messaging.chatMessages.size(); ++i) {
        auto& b = ui::button(scene, lines,
                             {.name = "Line" + std::to_string(i + 1),
                              .rect = at(0, 0, 274, 96),
                              .label = messaging.chatMessages[i],
                              .sprite = "buttonGold",
                              .labelColor = ui::palette::goldInk,
                              .fontSize = 34});
        // Sends the line's position as a 64-bit integer value. The grid decides where the button
        // lies, which is why its rect starts at (0, 0).
        b.onClick.addCall(messaging, "chatButtonClicked", {platform::Value(static_cast<std::int64_t>(i))});
        messaging.chatButtons.push_back(&b);
    }
    auto& emotes = group(scene, panel, "Emotes", at(610, 24, 366, 632));
    auto& grid = emotes.addComponent<platform::GridLayoutGroup>();
    // Three cells and two gaps take 356 of the 366 width. Five rows take 608 of the 632 height, so
    // there is room for up to 15 emotes; a sixth row would run out of the panel.
    grid.cellSize = {112, 112};
    grid.spacing = {10, 12};
    grid.constraint = platform::GridLayoutGroup::Constraint::FixedColumnCount;
    grid.constraintCount = 3;
    for (int i = 0; i < duel::quickChatEmoteCount; ++i) {
        auto& b = ui::button(
            scene, emotes,
            {.name = "Emote" + std::to_string(i + 1), .rect = at(0, 0, 112, 112), .sprite = "button"});
        // An emote button shows a picture, so the text child is closed if the button has one.
        if (auto* label = b.gameObject().findChild("Text"))
            label->setActive(false);
        auto& face = ui::image(scene, b.gameObject(), {.name = "Face", .rect = at(14, 10, 84, 84)});
        face.gameObject().setSiblingIndex(0); // the picture is the button's first child
        // The position matches emoteSprites, which was filled by the same count in the same order.
        b.onClick.addCall(messaging, "emoteButtonClicked", {platform::Value(static_cast<std::int64_t>(i))});
        messaging.emoteButtons.push_back(&b);
    }
    panel.setActive(false);

    // Makes one closed bubble, wide with a line of text or small with a picture. The messaging
    // component is handed just the bubble, so the child names "Text" and "Emote" tell the two
    // kinds of content apart.
    auto bubble = [&](const char* name, float x, bool emote) {
        auto& b =
            ui::image(
                scene, chatObject,
                {.name = name, .rect = at(x, 184, emote ? 170 : 520, emote ? 150 : 110), .sprite = "bubble"})
                .gameObject();
        if (emote) {
            ui::image(scene, b, {.name = "Emote", .rect = at(35, 18, 100, 100)}).preserveAspect = true;
        } else {
            ui::text(scene, b, {.name = "Text", .rect = at(22, 8, 476, 90), .fontSize = 34});
        }
        b.setActive(false);
        return &b;
    };
    // The bubbles hang at y = 184, just under the cards, which end at 178. The opponent's are
    // mirrored by their right edge: 1370 + 520 and 1720 + 170 both give 1890, 30 from the side,
    // like the local ones.
    messaging.localChatDisplayGameObject = bubble("LocalChatBubble", 30, false);
    messaging.localEmoteDisplayGameObject = bubble("LocalEmoteBubble", 30, true);
    messaging.remoteChatDisplayGameObject = bubble("RemoteChatBubble", 1370, false);
    messaging.remoteEmoteDisplayGameObject = bubble("RemoteEmoteBubble", 1720, true);
}

// The two cards stand 20 from either side and the score box is centred between them (690 + 540 / 2
// = 960). The score colours repeat the avatar discs: mint for the local player, coral for the
// opponent.
void topBar(platform::Scene& scene, platform::GameObject& view, MultiplayerGameplayScript& duel) {
    duel.localPlayerProfile = &profileCard(scene, view, "LocalPlayer", at(20, 12, 540, 166), false, false);
    duel.remotePlayerProfile = &profileCard(scene, view, "RemotePlayer", at(1360, 12, 540, 166), true, true);
    auto& scores =
        ui::image(scene, view, {.name = "Scores", .rect = at(690, 20, 540, 150), .sprite = "panelDark"})
            .gameObject();
    auto white = ui::palette::white;
    duel.localPlayerCardsGamePlay = &ui::text(scene, scores,
                                              {.name = "LocalScore",
                                               .rect = at(10, 10, 200, 100),
                                               .text = "0",
                                               .fontSize = 80,
                                               .color = ui::palette::mint});
    ui::text(scene, scores,
             {.name = "Versus", .rect = at(210, 10, 120, 100), .text = "vs", .fontSize = 44, .color = white});
    duel.remotePlayerCardsGamePlay = &ui::text(scene, scores,
                                               {.name = "RemoteScore",
                                                .rect = at(330, 10, 200, 100),
                                                .text = "0",
                                                .fontSize = 80,
                                                .color = ui::palette::coral});
    ui::text(scene, scores,
             {.name = "CardsLeftLabel",
              .rect = at(40, 104, 300, 40),
              .text = "Cards left",
              .fontSize = 30,
              .color = white,
              .alignment = platform::TextAnchor::MiddleRight});
    duel.totalCardsText = &ui::text(scene, scores,
                                    {.name = "CardsLeft",
                                     .rect = at(356, 104, 120, 40),
                                     .text = "0",
                                     .fontSize = 34,
                                     .color = ui::palette::accent,
                                     .alignment = platform::TextAnchor::MiddleLeft});
}

void buzzer(platform::Scene& scene, platform::GameObject& view, MultiplayerGameplayScript& duel,
            MultiplayerGameManager& board) {
    // The press goes to the board, not to the duel script, although the duel script holds the
    // button's object and so can open and close it.
    auto& b = button(scene, view,
                     {"Buzzer", "BUZZ!", "buttonRed", at(760, 944, 400, 126), &board, "BuzzerButton",
                      ui::palette::white, 60});
    duel.buzzerButton = &b.gameObject();
    b.gameObject().setActive(false);
    // A new player's first duel says once what BUZZ! is for, until the first press.
    auto& hint = ui::oneTimeHint(scene, view,
                                 {.key = firstBuzzHintKey,
                                  .text = "Cups in order?\nHit BUZZ! first to win",
                                  .rect = at(tableRect.x + 12, 800, 420, 120),
                                  .fontSize = 34});
    // The listener may outlive the hint, so it holds a handle and not a plain reference; get() is
    // checked on each press.
    platform::Ref<ui::OneTimeHint> followed(&hint);
    // Added beside the BuzzerButton call, not in place of it.
    b.onClick.addListener([followed] {
        if (ui::OneTimeHint* shown = followed.get())
            shown->finish();
    });
    // Lies on exactly the same rect as the buzzer and is a picture without a button, so pressing
    // it claims nothing. Both start closed; the duel script holds a pointer to each.
    auto& taken = ui::image(scene, view,
                            {.name = "BuzzerTaken", .rect = at(760, 944, 400, 126), .sprite = "buttonOff"});
    ui::text(scene, taken.gameObject(),
             {.name = "Text",
              .rect = at(0, 0, 400, 116),
              .text = "Taken!",
              .fontSize = 54,
              .color = ui::palette::goldInk});
    duel.buzzerImage = &taken.gameObject();
    taken.gameObject().setActive(false);
}

// Shared by the two leave prompts. yes and no name methods of the duel script, and out is the
// script's own field, which receives the closed screen so that the script can open it later.
void confirmPanel(platform::Scene& scene, platform::GameObject& root, const char* name, const char* title,
                  const char* note, MultiplayerGameplayScript& duel, const char* yes, const char* no,
                  platform::GameObject*& out) {
    auto& screen = dimmed(scene, root, name);
    auto& p = paper(scene, screen, at(560, 300, 800, 480));
    ui::text(scene, p, {.name = "Title", .rect = at(0, 30, 800, 90), .text = title, .fontSize = 58});
    ui::text(scene, p, {.name = "Note", .rect = at(60, 130, 680, 120), .text = note, .fontSize = 34});
    button(scene, p, {"Yes", "Leave", "buttonRed", at(90, 300, 290, 120), &duel, yes});
    button(scene, p, {"No", "Stay", "button", at(420, 300, 290, 120), &duel, no, ui::palette::goldInk});
    out = &screen;
}

void results(platform::Scene& scene, platform::GameObject& root, MultiplayerGameplayScript& duel) {
    auto& screen = dimmed(scene, root, "MatchResults");
    duel.matchWinLoosePanel = &screen;
    auto& p = paper(scene, screen, at(460, 150, 1000, 800));
    // The three headings share one rect and start closed. Opening one means the other two must be
    // closed, or the texts would overlap.
    auto heading = [&](const char* name, const char* text, unsigned rgb) {
        auto& t = ui::text(scene, p,
                           {.name = name,
                            .rect = at(0, 20, 1000, 100),
                            .text = text,
                            .fontSize = 72,
                            .color = platform::Color::rgb(rgb)});
        t.gameObject().setActive(false);
        return &t.gameObject();
    };
    duel.localPlayerWinnerGameObject = heading("YouWon", "You Won!", 0x23853A);
    duel.remotePlayerWinnerGameObject = heading("YouLost", "You Lost", 0xA8302B);
    duel.playerDrawGameObject = heading("Draw", "Draw!", 0x2460AE);
    // The same cards as on the top bar, 450 wide here: 30 to 480 and 520 to 970, mirrored about
    // the middle of the 1000-wide panel.
    duel.localPlayerProfileGameOver =
        &profileCard(scene, p, "LocalResult", at(30, 140, 450, 166), false, false);
    duel.remotePlayerProfileGameOver =
        &profileCard(scene, p, "RemoteResult", at(520, 140, 450, 166), true, true);
    auto& reward = group(scene, p, "Reward", at(300, 330, 400, 110));
    ui::image(scene, reward, {.name = "Coin", .rect = at(40, 10, 90, 90), .sprite = "coin"});
    duel.rewardCoinsTextGameOver = &ui::text(scene, reward,
                                             {.name = "Amount",
                                              .rect = at(140, 0, 260, 110),
                                              .text = "0",
                                              .fontSize = 70,
                                              .color = platform::Color::rgb(0xC98A12),
                                              .alignment = platform::TextAnchor::MiddleLeft});
    duel.rewardCoinsGameObject = &reward;
    reward.setActive(false);
    // The final score in the prize's place once the prize has gone, so the panel keeps saying
    // how the match ended.
    auto& score = p.addComponent<FinalScore>();
    score.duel = &duel;
    score.prize = &reward;
    score.line = &ui::text(scene, p, {.name = "FinalScore", .rect = at(0, 330, 1000, 110), .fontSize = 80});
    score.line->gameObject().setActive(false);
    // The targets lie on the avatars of the two result cards, in panel coordinates: (90, 180) on
    // the local one, (820, 180) on the opponent's. Moving a card means moving its target here. A
    // draw sends three coins to each side.
    duel.localCoinsAnimation = &coinFlight(scene, p, "LocalCoins", {{90, 180}});
    duel.remoteCoinsAnimation = &coinFlight(scene, p, "RemoteCoins", {{820, 180}});
    duel.drawCoinsAnimation = &coinFlight(scene, p, "DrawCoins", {{90, 180}, {820, 180}});

    // Holds what follows the prize: the message and the buttons. Closed as a whole at the end, so
    // the parts inside keep their own open or closed state for when it opens.
    auto& rematch = group(scene, p, "Rematch", at(0, 440, 1000, 340));
    duel.rematchPanel = &rematch;
    auto& messageBack =
        ui::image(scene, rematch, {.name = "Message", .rect = at(100, 0, 800, 84), .sprite = "panelDark"});
    duel.rematchMessageGameObject = &messageBack.gameObject();
    duel.rematchMessageText =
        &ui::text(scene, messageBack.gameObject(),
                  {.name = "Text", .rect = at(10, 0, 780, 84), .fontSize = 36, .color = ui::palette::white});
    messageBack.gameObject().setActive(false);
    duel.rematchButton = &button(scene, rematch,
                                 {"RematchButton", "Play again", "buttonGold", at(60, 110, 300, 120), &duel,
                                  "OnRematchButtonClick", ui::palette::goldInk, 44});
    button(scene, rematch,
           {"Share", "Share", "buttonBlue", at(380, 110, 240, 120), &duel, "shareOnFacebook"});
    auto& back =
        button(scene, rematch,
               {"Back", "Lobby", "buttonRed", at(640, 110, 300, 120), &duel, "backToNexoMenuButton"});
    duel.matchWinLoosePanelBackButton = &back.gameObject();
    // Shares its rect with the "Lobby" button above. That one starts open and this one closed;
    // whoever opens one has to close the other, or they would cover each other.
    auto& quit =
        button(scene, rematch, {"Quit", "Quit", "buttonRed", at(640, 110, 300, 120), &duel, "endGameButton"});
    quit.gameObject().setActive(false);
    duel.rematchQuitButton = &quit.gameObject();
    rematch.setActive(false);

    // The restart countdown of an agreed rematch, under the panel's buttons.
    auto& countdownText =
        ui::text(scene, p, {.name = "Countdown", .rect = at(0, 700, 1000, 70), .fontSize = 40});
    auto& countdown = p.addComponent<MultiplayerCountdownTimer>();
    countdown.Text = &countdownText;
}

// Two full-screen states of the connection. They are built after the results, so they lie over
// them, and their dim layers keep presses from the duel below.
void connection(platform::Scene& scene, platform::GameObject& root, MultiplayerGameplayScript& duel) {
    auto& connecting = dimmed(scene, root, "Connecting");
    ui::text(scene, connecting,
             {.name = "Text",
              .rect = ui::centred(1000, 140),
              .text = "Connecting...",
              .fontSize = 64,
              .color = ui::palette::white});
    connecting.setActive(true); // until the duel view can show
    duel.connectingPanel = &connecting;

    auto& lost = dimmed(scene, root, "Disconnected");
    auto& p = paper(scene, lost, at(560, 300, 800, 480));
    ui::text(scene, p,
             {.name = "Title", .rect = at(0, 30, 800, 90), .text = "Connection lost", .fontSize = 58});
    duel.disconnectedNote = &ui::text(scene, p,
                                      {.name = "Note",
                                       .rect = at(60, 130, 680, 120),
                                       .text = "Your seat is kept for a few seconds.",
                                       .fontSize = 34});
    duel.rejoinButton = &button(scene, p,
                                {"Rejoin", "Rejoin", "button", at(90, 300, 290, 120), &duel,
                                 "OnClickReConnectAndRejoin", ui::palette::goldInk})
                             .gameObject();
    button(scene, p, {"Leave", "Leave", "buttonRed", at(420, 300, 290, 120), &duel, "endGameButton"});
    duel.disconnectedPanel = &lost;
}

} // namespace

// The order matters twice over. Later objects lie over earlier ones, so the table comes first and
// the prompts last; and the pieces depend on each other: the buzzer needs the board, while the
// power-up bar and the chat need the Controls group.
void buildMultiPlayerGamePlayScene(platform::Scene& scene) {
    auto& root = ui::canvas(scene);
    ui::image(scene, root, {.name = "Background", .color = platform::Color::rgb(0x2E3A78)});
    // The script sits on a group of its own, outside GameUi, so it stays active while the view is
    // still closed.
    auto& duel = group(scene, root, "MultiplayerGameplay").addComponent<MultiplayerGameplayScript>();
    auto& coins = group(scene, root, "Balances").addComponent<UpdateMultCoinsUI>();

    auto& view = group(scene, root, "GameUi");
    duel.gameUiView = &view;
    auto board = table(scene, view);
    auto& controls = group(scene, view, "Controls");
    duel.controlButtons = &controls;
    // Lives on the board's own object, next to the manager, though its buttons are drawn under
    // Controls.
    auto& bar = board.manager->gameObject().addComponent<MultPowerUpsManager>();
    // The corner (25, 380) equals the PowerUpBar marker of RightPosition. The manager keeps the
    // bar's object so that it can move it to the other side.
    board.manager->powerUpButtonsRect = &boardparts::powerUpBar(
        scene, controls, bar, {.rect = at(25, 380, 280, 410), .withTimeButton = false});
    topBar(scene, view, duel);
    buzzer(scene, view, duel, *board.manager);
    chat(scene, view, controls);
    auto& quit = button(scene, controls,
                        {"Quit", "Quit", "buttonRed", at(1690, 946, 210, 116), &duel, "quitChallengeButton"});
    duel.quitChallengeButtonGameObject = &quit.gameObject();
    // The balances, small, under the tray's side of the top bar.
    // Each balance with its coin or gem, as on the menu.
    ui::image(scene, view, {.name = "CoinIcon", .rect = at(1372, 966, 48, 48), .sprite = "coin"});
    coins.coinsText = &ui::text(scene, view,
                                {.name = "Coins",
                                 .rect = at(1428, 960, 250, 60),
                                 .fontSize = 36,
                                 .color = ui::palette::accent,
                                 .alignment = platform::TextAnchor::MiddleLeft});
    ui::image(scene, view, {.name = "GemIcon", .rect = at(1376, 1020, 40, 40), .sprite = "gem"});
    coins.diamondsText = &ui::text(scene, view,
                                   {.name = "Gems",
                                    .rect = at(1428, 1015, 250, 50),
                                    .fontSize = 30,
                                    .color = platform::Color::rgb(0x38D6E8),
                                    .alignment = platform::TextAnchor::MiddleLeft});
    // Closed once it is filled. Until the script opens it, the Connecting panel, left open by
    // connection(), is what the player sees.
    view.setActive(false);

    results(scene, root, duel);
    // Built before the connection panels, so a lost connection covers this prompt if it is open
    // and takes the presses. It looks the same as EndGameMenu below but calls other methods of the
    // script.
    confirmPanel(scene, root, "QuitChallenge", "Leave the duel?", "Your stake stays with your opponent.",
                 duel, "backToNexoMenuButton", "quitChallengeButtonCancel", duel.quitChallengePanel);
    connection(scene, root, duel);
    // The connection-lost panel's "Leave" asks here, so this prompt lies above that panel.
    confirmPanel(scene, root, "EndGameMenu", "Leave the duel?", "Your stake stays with your opponent.", duel,
                 "endGameButtonYes", "endGameButtonNo", duel.endGameMenu);
}

} // namespace zarvello
