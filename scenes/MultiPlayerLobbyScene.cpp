// "MultiPlayerLobby". The lobby controller sits on the canvas; every panel, card and counter is
// built here and wired into it. Two small look-only components live here too: the searching faces
// on the opponent's card while nobody is known, and the two stakes sliding into the prize.
//
// Index: look-only components | stake button | profile card | panels | the scene.

#include "scenes/MultiPlayerLobbyScene.h"

#include <cmath>

#include "core/Amount.h"
#include "core/PlayerInfo.h"
#include "duel/LobbyBalance.h"
#include "duel/MatchSelectionInventory.h"
#include "duel/MultiPlayerProfileScript.h"
#include "duel/MultiplayerBotScript.h"
#include "duel/MultiplayerCountdownTimer.h"
#include "duel/MultiplayerLobbyScript.h"
#include "duel/StakeAffordability.h"
#include "duel/StatusLineYieldsToCountdown.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Reflect.h"
#include "platform/render/ArtCatalog.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "scenes/EconomyPanels.h"
#include "scenes/Widgets.h"

namespace zarvello {

namespace {

using ui::at;
using ui::centred;

// ---- look-only components ---------------------------------------------------------------------

// While the opponent is unknown its card's picture runs through the opponents' faces, over the
// card's own picture (hidden meanwhile).
class SearchingFaces final : public platform::Component {
  public:
    // The component sits on the object that carries this picture, while cover belongs to the card
    // underneath, so switching the searching object on or off is enough to swap the two.
    platform::Image* face = nullptr;
    platform::Image* cover = nullptr;
    // Seconds each face stays up, a little over five faces a second.
    float secondsPerFace = 0.18f;

    // Only the image component of the cover is disabled, not its object, so the rest of the card
    // stays as it is. Both pointers are filled in after the component is added, hence the null
    // checks.
    void onEnable() override {
        if (cover)
            cover->setEnabled(false);
    }
    // Gives the card its own picture back, whatever sprite it has been given in the meantime.
    void onDisable() override {
        if (cover)
            cover->setEnabled(true);
    }

    void update() override {
        // Time is counted even while face is null, so the first update after it is set may change
        // the picture at once.
        m_elapsed += engine().time().deltaTime();
        if (m_elapsed < secondsPerFace || !face)
            return;
        // The overshoot is dropped rather than carried over, so a long frame moves on by one face
        // and does not cause a burst of changes.
        m_elapsed = 0;
        // Steps of five make neighbouring faces in the list appear far apart. Starting from 0 the
        // first change shows index 5, and the modulo wraps past the end. All faces come up only
        // while the count is not a multiple of 5. The index is not reset on enable, so a later
        // search goes on from where the last one stopped.
        m_index = (m_index + 5) % platform::opponentAvatarCount;
        face->setSpriteByName(platform::opponentAvatarName(m_index));
    }
    const platform::ClassInfo& reflection() const override {
        // Built once, on the first call, and shared by all instances.
        static const platform::ClassInfo info = platform::Reflect<SearchingFaces>("SearchingFaces").build();
        return info;
    }

  private:
    float m_elapsed = 0;
    int m_index = 0;
};

// Two coins slide from the players' counters into the prize, once each time it is shown.
class StakesIntoPrize final : public platform::Component {
  public:
    // The coins must be other objects than the one carrying this component: they are deactivated
    // on arrival, and the carrier has to stay able to run again.
    platform::GameObject* left = nullptr;
    platform::GameObject* right = nullptr;
    // Positions in the space of the coins' parent, written straight into anchoredPosition.
    platform::Vec2 leftFrom{}, rightFrom{}, to{};
    // Must be above zero: with 0 update returns at once and the coins stay at their starting
    // points.
    float duration = 0.8f;

    // Rewinds the run. place(0) also reactivates the coins that the previous arrival had hidden.
    void onEnable() override {
        m_elapsed = 0;
        place(0);
    }
    void update() override {
        // Once the run is over nothing is written any more, so the coins stay hidden until the
        // next enable.
        if (m_elapsed >= duration)
            return;
        m_elapsed += engine().time().deltaTime();
        // The clamp makes the last step land exactly on 1, which place needs in order to see the
        // arrival. With 0.79 s elapsed and a 0.03 s frame, 0.82 / 0.8 is cut to 1.
        place(std::min(1.0f, m_elapsed / duration));
    }
    const platform::ClassInfo& reflection() const override {
        static const platform::ClassInfo info = platform::Reflect<StakesIntoPrize>("StakesIntoPrize").build();
        return info;
    }

  private:
    void place(float t) {
        // Fast at first, slowing towards the prize: t = 0.5 already gives 0.75 of the way. For the
        // left coin, going from x 276 to 760, that is x = 639.
        float eased = 1 - (1 - t) * (1 - t);
        auto lerp = [eased](platform::Vec2 a, platform::Vec2 b) {
            return platform::Vec2{a.x + (b.x - a.x) * eased, a.y + (b.y - a.y) * eased};
        };
        if (left)
            left->rect.anchoredPosition = lerp(leftFrom, to);
        if (right)
            right->rect.anchoredPosition = lerp(rightFrom, to);
        // Tests the raw t, not the eased value. Activity is set on every call, so the same code
        // hides the coins at the end and shows them again at the start.
        bool arrived = t >= 1;
        if (left)
            left->setActive(!arrived);
        if (right)
            right->setActive(!arrived);
    }
    float m_elapsed = 0;
};

// A panel opens the house way: from 80 % to full size and from clear to opaque in 0.2 s.
class PanelOpen final : public platform::Component {
  public:
    // May be null; the panel then only scales.
    platform::CanvasGroup* group = nullptr;
    float duration = 0.2f;

    // Applies the small, clear state right away, so a reopened panel does not keep the full size
    // left from its last opening until the next update.
    void onEnable() override {
        m_elapsed = 0;
        apply(0);
    }
    void update() override {
        if (m_elapsed >= duration)
            return;
        m_elapsed += engine().time().deltaTime();
        // Clamped so that the final step gives exactly scale 1 and alpha 1; an overshoot would
        // leave the panel slightly too large for good, as update stops afterwards.
        apply(std::min(1.0f, m_elapsed / duration));
    }
    const platform::ClassInfo& reflection() const override {
        static const platform::ClassInfo info = platform::Reflect<PanelOpen>("PanelOpen").build();
        return info;
    }

  private:
    void apply(float t) {
        // Linear in t: halfway through, at 0.1 s, the scale is 0.9 and the alpha 0.5.
        float scale = 0.8f + 0.2f * t;
        gameObject().rect.scale = {scale, scale};
        if (group)
            group->alpha = t;
    }
    float m_elapsed = 0;
};

// Call it once per panel, since each call adds another PanelOpen and another CanvasGroup. The
// scaling looks right on panels placed with centred, which grow from their middle.
void opensAsPanel(platform::GameObject& panel) {
    auto& open = panel.addComponent<PanelOpen>();
    open.group = &panel.addComponent<platform::CanvasGroup>();
}

// ---- stake button -------------------------------------------------------------------------------

constexpr float stakeWidth = 380, stakeHeight = 520, stakeGap = 40;

// Builds one caption with its number below and returns the number's text for the caller to keep. y
// is the top of the caption; the value starts 40 lower and is 64 high, so a line takes 104 and the
// callers' spacing of 130 leaves 26 between lines.
platform::Text& valueLine(platform::Scene& scene, platform::GameObject& parent, const char* name, float y,
                          const char* label, const char* icon) {
    ui::text(scene, parent,
             {.name = std::string(name) + "Label",
              .rect = at(30, y, 320, 40),
              .text = label,
              .fontSize = 30,
              .color = ui::palette::ink,
              .alignment = platform::TextAnchor::MiddleLeft});
    // A null icon means no picture, as for the card count, which is not an amount of coins.
    if (icon)
        ui::image(scene, parent,
                  {.name = std::string(name) + "Icon", .rect = at(30, y + 44, 56, 56), .sprite = icon});
    // With an icon the number starts at 96, just past the picture's right edge at 30 + 56 = 86;
    // without one it lines up with the caption at 30.
    return ui::text(scene, parent,
                    {.name = std::string(name) + "Value",
                     .rect = at(icon ? 96 : 30, y + 40, 260, 64),
                     .text = "0",
                     .fontSize = 54,
                     .color = ui::palette::ink,
                     .alignment = platform::TextAnchor::MiddleLeft});
}

// A caption that goes while the value it names is empty (no opponent known yet: no "Level" with
// nothing after it).
class CaptionOfValue final : public platform::Component {
  public:
    platform::Text* value = nullptr;
    // Must not be the object carrying this component, or hiding the caption would stop the check
    // that brings it back.
    platform::GameObject* caption = nullptr;

    // Polls the text, so whoever writes the value need not know that a caption depends on it.
    void lateUpdate() override {
        if (!value || !caption)
            return;
        bool shown = !value->text.empty();
        // Touches the object only when the state really changes, not on every frame.
        if (caption->activeSelf() != shown)
            caption->setActive(shown);
    }
    const platform::ClassInfo& reflection() const override {
        static const platform::ClassInfo info = platform::Reflect<CaptionOfValue>("CaptionOfValue")
                                                    .field("value", &CaptionOfValue::value)
                                                    .build();
        return info;
    }
};

// One stake: a paper panel with the prize, the fee and the cards, and a Play button over its foot.
MatchSelectionButton& stakeButton(platform::Scene& scene, platform::GameObject& parent) {
    // The place follows from how many children the parent already has: 0, 420, 840, 1260 for four
    // stakes. It has to be read before create adds this card to the count, and the parent must
    // hold nothing but stake cards.
    float x = static_cast<float>(parent.childCount()) * (stakeWidth + stakeGap);
    auto& card = scene.create("Stake", &parent);
    card.rect = at(x, 0, stakeWidth, stakeHeight);
    ui::image(scene, card, {.name = "Panel", .sprite = "panel", .raycastTarget = true});
    auto& stake = card.addComponent<MatchSelectionButton>();
    stake.prizeValueText = &valueLine(scene, card, "Prize", 30, "Prize", "coin");
    stake.prizeValueText->color = platform::Color::rgb(0xC98A12);
    stake.entryFeeValueText = &valueLine(scene, card, "EntryFee", 160, "Entry fee", "coin");
    stake.totalCardsValueText = &valueLine(scene, card, "Cards", 290, "Cards", nullptr);
    auto& play = ui::button(
        scene, card, {.name = "Play", .rect = at(40, 404, 300, 100), .label = "Play", .sprite = "button"});
    // The handler is given by name as a string, so renaming the method on MatchSelectionButton
    // means changing it here too; the compiler does not compare them.
    play.onClick.addCall(stake, "StartMatchButton");
    // Shares the band just above the Play button with the card count. The note is aligned right
    // and the count left, which keeps a short number and the note apart.
    auto& note = ui::text(scene, card,
                          {.name = "NotEnoughCoins",
                           .rect = at(20, 366, stakeWidth - 40, 36),
                           .text = "Not enough coins",
                           .fontSize = 28,
                           .color = platform::Color::rgb(0xB00020),
                           .alignment = platform::TextAnchor::MiddleRight});
    // Starts hidden; StakeAffordability receives the object below.
    note.gameObject().setActive(false);
    auto& affordability = card.addComponent<StakeAffordability>();
    affordability.stake = &stake;
    affordability.shortNote = &note.gameObject();
    return stake;
}

// ---- profile card -------------------------------------------------------------------------------

struct Card {
    // Plain pointers into objects the scene holds; the struct only carries them from profileCard
    // to the wiring code and owns nothing.
    MultiPlayerProfileScript* profile = nullptr;
    platform::GameObject* coins = nullptr;
    platform::Text* coinsText = nullptr;
    platform::GameObject* root = nullptr;
};

// x is the card's left edge. The coin counter is made a sibling below the card, not a child of it,
// so it can be shown and hidden on its own.
Card profileCard(platform::Scene& scene, platform::GameObject& parent, const char* name, float x) {
    Card out;
    auto& card = scene.create(name, &parent);
    card.rect = at(x, 170, 520, 560);
    out.root = &card;
    ui::image(scene, card, {.name = "Panel", .sprite = "panel"});
    auto& profile = card.addComponent<MultiPlayerProfileScript>();
    // Entry i is the sprite called playerAvatarName(i); keep this order, as the position in the
    // list is what ties a number to a picture.
    for (int i = 0; i < platform::playerAvatarCount; ++i)
        profile.playerAvatars.push_back(platform::sprites().get(platform::playerAvatarName(i)));
    // Created before the avatar so that it lies behind it. At 240 against 200 wide it shows as a
    // rim of 20 on each side.
    ui::image(scene, card,
              {.name = "AvatarBack",
               .rect = at(140, 40, 240, 240),
               .sprite = "circle",
               .color = platform::Color::rgb(0xE2C99A)});
    profile.userImage = &ui::image(scene, card, {.name = "Avatar", .rect = at(160, 60, 200, 200)});
    profile.flagImage = &ui::image(scene, card, {.name = "Flag", .rect = at(360, 220, 112, 84)});
    // No sprite has been set yet, so the image stays off rather than drawing a blank rectangle.
    profile.flagImage->setEnabled(false);
    profile.userName = &ui::text(scene, card, {.name = "Name", .rect = at(20, 310, 480, 80), .fontSize = 48});
    // Together with the ellipsis this keeps a long name on one line, clear of the level line under
    // it.
    profile.userName->wrap = false;
    profile.userName->ellipsis = true;
    auto& levelLabel = ui::text(scene, card,
                                {.name = "LevelLabel",
                                 .rect = at(60, 400, 220, 60),
                                 .text = "Level",
                                 .fontSize = 36,
                                 .alignment = platform::TextAnchor::MiddleRight});
    profile.playerXP = &ui::text(scene, card,
                                 {.name = "Level",
                                  .rect = at(300, 400, 160, 60),
                                  .fontSize = 40,
                                  .color = platform::Color::rgb(0x2460AE),
                                  .alignment = platform::TextAnchor::MiddleLeft});
    // The level text is created without content, so the caption stays hidden until a level is
    // written. The component sits on the card, which stays active while the caption is off.
    auto& levelCaption = card.addComponent<CaptionOfValue>();
    levelCaption.value = profile.playerXP;
    levelCaption.caption = &levelLabel.gameObject();
    out.profile = &profile;

    auto& coins = scene.create(std::string(name) + "Coins", &parent);
    // Centred under the card: (520 - 300) / 2 = 110. For the cards at 150 and 1250 this gives 260
    // and 1360, numbers that the coin animation's starting points rely on.
    coins.rect = at(x + 110, 760, 300, 90);
    ui::image(scene, coins, {.name = "Back", .sprite = "panelDark"});
    ui::image(scene, coins, {.name = "Coin", .rect = at(16, 13, 64, 64), .sprite = "coin"});
    out.coinsText = &ui::text(scene, coins,
                              {.name = "Value",
                               .rect = at(90, 0, 200, 90),
                               .text = "0",
                               .fontSize = 48,
                               .color = ui::palette::white,
                               .alignment = platform::TextAnchor::MiddleLeft});
    coins.setActive(false);
    out.coins = &coins;
    return out;
}

// ---- panels -------------------------------------------------------------------------------------

platform::GameObject& overlay(platform::Scene& scene, platform::GameObject& root, const char* name) {
    // Full-screen layer that darkens what was built before it and takes the clicks meant for it.
    // Call it after the content it should cover, because later siblings are drawn on top. It comes
    // back hidden, to be filled by the caller.
    auto& screen = scene.create(name, &root);
    screen.rect = at(0, 0, 1920, 1080);
    ui::image(scene, screen,
              {.name = "Dim", .color = platform::Color{0.05f, 0.07f, 0.16f, 0.72f}, .raycastTarget = true});
    screen.setActive(false);
    return screen;
}

void buildMatchSelection(platform::Scene& scene, platform::GameObject& panel, MultiplayerLobbyScript& lobby) {
    ui::text(scene, panel,
             {.name = "Title",
              .rect = centred(1400, 100, 0, -380),
              .text = "Choose your stake",
              .fontSize = 64,
              .color = ui::palette::white});
    auto& row = scene.create("Stakes", &panel);
    // Four cards of 380 and three gaps of 40 make 1640, so the row starts at (1920 - 1640) / 2 =
    // 140. The 4 is fixed here while the number of buttons comes from the stake table; a table of
    // another length needs this changed for the row to stay centred.
    float width = 4 * stakeWidth + 3 * stakeGap;
    row.rect = at((1920 - width) / 2, 260, width, stakeHeight);
    auto& stakes = panel.addComponent<MatchSelectionInventory>();
    // Has to come before buttonsCount is set, which takes its number from the entryFee list.
    stakes.useStakeTable();
    stakes.buttonsCount = static_cast<int>(stakes.entryFee.size());
    stakes.buttonParent = &row;
    // A function stands in for a prefab: each call builds a fresh card under the given parent. It
    // holds the scene by reference, so it may only be called while the scene exists; the component
    // holding it lives in that same scene.
    stakes.buttonPrefab = [&scene](platform::GameObject& parent) -> MatchSelectionButton& {
        return stakeButton(scene, parent);
    };
    lobby.errorMessageLabel = &ui::text(scene, panel,
                                        {.name = "ErrorMessage",
                                         .rect = centred(1400, 70, 0, 360),
                                         .fontSize = 40,
                                         .color = ui::palette::coral});
    ui::text(scene, panel,
             {.name = "Rule",
              .rect = centred(1400, 60, 0, 430),
              .text = "Both players pay the fee; the winner takes the prize",
              .fontSize = 32,
              .color = ui::palette::white});
}

void buildPlayerSelection(platform::Scene& scene, platform::GameObject& panel,
                          MultiplayerLobbyScript& lobby) {
    // The cards mirror each other: the left one starts 150 from the edge, the right one ends at
    // 1250 + 520 = 1770, also 150 from the edge. The prize fits in the 580 between them.
    Card local = profileCard(scene, panel, "LocalPlayer", 150);
    Card remote = profileCard(scene, panel, "RemotePlayer", 1250);
    lobby.localPlayerProfile = local.profile;
    lobby.remotePlayerProfile = remote.profile;
    lobby.loacalPlayerCoinsGameObject = local.coins;
    lobby.localPlayerCoinsText = local.coinsText;
    lobby.remotePlayerCoinsGameObject = remote.coins;
    lobby.remotePlayerCoinsText = remote.coinsText;
    // The same text object as the profile's playerXP, so a write through either pointer changes
    // the one label on the card.
    lobby.localPlayerExperience = local.profile->playerXP;

    // The searching faces lie over the opponent's avatar until someone is found.
    auto& searching = scene.create("Searching", remote.root);
    // Same rectangle as the avatar inside the card, so the faces cover it exactly; change both
    // together.
    searching.rect = at(160, 60, 200, 200);
    auto& faces = searching.addComponent<SearchingFaces>();
    faces.face = &ui::image(scene, searching, {.name = "Face", .sprite = platform::opponentAvatarName(0)});
    faces.cover = remote.profile->userImage;
    // The lobby holds the object, not the component: activating it starts the faces and hides the
    // avatar, deactivating it does the reverse.
    lobby.randomPlayersAnimation = &searching;

    ui::text(scene, panel,
             {.name = "Versus",
              .rect = centred(300, 140, 0, -160),
              .text = "VS",
              .fontSize = 110,
              .color = ui::palette::accent});
    auto& prize = scene.create("Prize", &panel);
    // Centred across the screen: 735 + 450 / 2 = 960.
    prize.rect = at(735, 440, 450, 200);
    ui::image(scene, prize, {.name = "Back", .sprite = "panel"});
    // A pot: empty ("0") until both stakes have moved into it.
    ui::text(scene, prize,
             {.name = "Label", .rect = at(0, 14, 450, 50), .text = "Prize pot", .fontSize = 36});
    ui::image(scene, prize, {.name = "Coin", .rect = at(60, 80, 90, 90), .sprite = "coin"});
    lobby.rewardPlayerCoinsText = &ui::text(scene, prize,
                                            {.name = "Value",
                                             .rect = at(160, 70, 260, 110),
                                             .text = "0",
                                             .fontSize = 72,
                                             .color = platform::Color::rgb(0xC98A12),
                                             .alignment = platform::TextAnchor::MiddleLeft});
    prize.setActive(false);
    lobby.rewardPlayerCoinsGameObject = &prize;

    auto& stakesMove = scene.create("StakesIntoPrize", &panel);
    // The holder spans the whole screen from its top left corner, so the coins' positions below
    // can be given in the panel's own coordinates.
    stakesMove.rect = at(0, 0, 1920, 1080);
    auto& move = stakesMove.addComponent<StakesIntoPrize>();
    move.left =
        &ui::image(scene, stakesMove, {.name = "LocalCoin", .rect = at(0, 0, 80, 80), .sprite = "coin"})
             .gameObject();
    move.right =
        &ui::image(scene, stakesMove, {.name = "RemoteCoin", .rect = at(0, 0, 80, 80), .sprite = "coin"})
             .gameObject();
    // Worked out by hand from the counters: 260 + 16 = 276 and 1360 + 16 = 1376 are the left edges
    // of their coin icons, and 765 puts the 80 high coin level with the 64 high icon at 773. The
    // target lies by the prize's coin at y 440 + 80 = 520. Moving a card, a counter or the prize
    // means redoing these.
    move.leftFrom = {276, 765};
    move.rightFrom = {1376, 765};
    move.to = {760, 520};
    // Hidden until the stakes are to move; each activation plays the slide from the start.
    stakesMove.setActive(false);
    lobby.matchPlayerCoinsAnimation = &stakesMove;

    lobby.waitingPlayerText = &ui::text(scene, panel,
                                        {.name = "WaitingText",
                                         .rect = centred(1200, 70, 0, 360),
                                         .fontSize = 40,
                                         .color = ui::palette::white});
    auto& countdownText = ui::text(scene, panel,
                                   {.name = "CountdownText",
                                    .rect = centred(1200, 90, 0, 430),
                                    .fontSize = 56,
                                    .color = ui::palette::accent});
    auto& countdown = panel.addComponent<StartCountdownTimer>();
    countdown.Text = &countdownText;
    lobby.startCountdown = &countdown;
    auto& yields = panel.addComponent<StatusLineYieldsToCountdown>();
    // Reads the pointer set a few lines above, so the waiting text must be created before this.
    yields.waiting = lobby.waitingPlayerText;
    yields.countdown = &countdown;

    auto& back = ui::button(scene, panel,
                            {.name = "Back",
                             .rect = at(40, 940, 260, 110),
                             .label = "Back",
                             .sprite = "buttonRed",
                             .labelColor = ui::palette::white,
                             .fontSize = 44});
    // Bound by method name, like the other lobby buttons; the names must match methods of
    // MultiplayerLobbyScript.
    back.onClick.addCall(lobby, "playerSelectionBackButtonFun");
    lobby.playerSelectionBackButton = &back.gameObject();
}

} // namespace

// ---- the scene ----------------------------------------------------------------------------------

void buildMultiPlayerLobbyScene(platform::Scene& scene) {
    MultiplayerBotScript::ensure(scene.engine());
    auto& root = ui::canvas(scene);
    // Created first so that everything else on the canvas is drawn over it.
    ui::image(scene, root, {.name = "Background", .color = platform::Color::rgb(0x2E3A78)});

    // The controller's creation step connects at once and shows and hides panels: its object stays
    // inactive until everything is wired.
    auto& controller = scene.create("Lobby", &root);
    controller.setActive(false);
    auto& lobby = controller.addComponent<MultiplayerLobbyScript>();

    auto& top = scene.create("TopBar", &root);
    top.rect = at(0, 0, 1920, 130);
    ui::image(scene, top, {.name = "Back", .color = platform::Color::rgb(0x1B2140)});
    ui::text(scene, top,
             {.name = "Title",
              .rect = centred(600, 110),
              .text = "Duel",
              .fontSize = 64,
              .color = ui::palette::white});
    auto& menu = ui::button(scene, top,
                            {.name = "Menu",
                             .rect = at(30, 15, 240, 100),
                             .label = "Menu",
                             .sprite = "buttonBlue",
                             .labelColor = ui::palette::white,
                             .fontSize = 44});
    menu.onClick.addCall(lobby, "MainMenu");
    ui::image(scene, top, {.name = "CoinIcon", .rect = at(1580, 35, 60, 60), .sprite = "coin"});
    // The right side of an assignment is evaluated first, so the text already exists when
    // LobbyBalance is added to the bar.
    top.addComponent<LobbyBalance>().coinsText = &ui::text(scene, top,
                                                           {.name = "Coins",
                                                            .rect = at(1650, 25, 240, 80),
                                                            .fontSize = 48,
                                                            .color = ui::palette::white,
                                                            .alignment = platform::TextAnchor::MiddleLeft});

    // Holds the two steps, choosing a stake and waiting for the opponent. The overlays are its
    // siblings rather than its children, so they can be shown whichever step is active.
    auto& game = scene.create("GamePanel", &root);
    game.rect = at(0, 0, 1920, 1080);
    lobby.gamePanel = &game;
    auto& choice = scene.create("MatchSelection", &game);
    choice.rect = centred(1920, 1080); // opens from its centre
    buildMatchSelection(scene, choice, lobby);
    lobby.gamePanel_matchSelection = &choice;
    opensAsPanel(choice);
    auto& waiting = scene.create("PlayerSelection", &game);
    waiting.rect = centred(1920, 1080);
    buildPlayerSelection(scene, waiting, lobby);
    // Only this step is hidden here; the stake choice stays active and is therefore the one
    // visible first.
    waiting.setActive(false);
    lobby.gamePanel_playerSelection = &waiting;
    opensAsPanel(waiting);

    auto& connecting = overlay(scene, root, "ConnectingPanel");
    ui::text(scene, connecting,
             {.name = "Text",
              .rect = centred(1000, 120),
              .text = "Connecting...",
              .fontSize = 64,
              .color = ui::palette::white});
    lobby.connectingPanel = &connecting;

    // Created after the connecting overlay, so it lies on top should both be active.
    auto& reconnect = overlay(scene, root, "ReconnectPanel");
    auto& box =
        ui::image(scene, reconnect,
                  {.name = "Panel", .rect = centred(900, 520), .sprite = "panel", .raycastTarget = true})
            .gameObject();
    ui::text(scene, box,
             {.name = "Title", .rect = at(0, 50, 900, 90), .text = "No connection", .fontSize = 60});
    ui::text(scene, box,
             {.name = "Body",
              .rect = at(50, 150, 800, 110),
              .text = "The duel service cannot be reached.",
              .fontSize = 36});
    auto& retry = ui::button(
        scene, box,
        {.name = "Reconnect", .rect = at(80, 330, 360, 120), .label = "Reconnect", .sprite = "button"});
    retry.onClick.addCall(lobby, "ConnectWithNexo");
    // A second way to the menu is needed because the dim layer takes the clicks meant for the top
    // bar and its Menu button. Both buttons call the same method.
    auto& home = ui::button(scene, box,
                            {.name = "Menu",
                             .rect = at(470, 330, 350, 120),
                             .label = "Menu",
                             .sprite = "buttonBlue",
                             .labelColor = ui::palette::white});
    home.onClick.addCall(lobby, "MainMenu");
    lobby.reconnectPanel = &reconnect;
    // Put on the box, not on the overlay: the dim layer appears at full strength at once and only
    // the box grows and fades in.
    opensAsPanel(box);

    // The skippable video shortly after connecting begins goes through the scene's coordinator.
    ui::addAdvertCoordinator(scene, root);

    // Everything is wired: the lobby is created now and connects.
    controller.setActive(true);
}

} // namespace zarvello
