/*
 * Builds the screens around the game's coins and gems and connects their buttons to the managers
 * that do the work. Each builder creates the objects, stores pointers to them in its manager and
 * binds buttons to operations by name, often with an index that picks the entry in the manager's
 * lists. screenPanel() gives the shop and the free rewards their common frame, and ClosesOnBack
 * closes whichever screen is on top. buildEconomyPanels() must run first, since economyButtons()
 * opens the panels it returns. Its creation order also decides which screen covers which.
 */
#include "scenes/EconomyPanels.h"

#include "core/Amount.h"
#include "core/PlayerInfo.h"
#include "core/Sounds.h"
#include "economy/AdsManager.h"
#include "economy/BalanceCounters.h"
#include "economy/DailyBonusBadge.h"
#include "economy/EconomyEvents.h"
#include "economy/Formats.h"
#include "economy/FreePointsScript.h"
#include "economy/RatePopUp.h"
#include "economy/ShopCoinsManager.h"
#include "economy/ShopPowerUpsManager.h"
#include "menus/StretchyGridLayoutGroup.h"
#include "platform/engine/Engine.h"
#include "platform/engine/EventHub.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/GridLayoutGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "scenes/RisingMark.h"
#include "scenes/Widgets.h"

namespace zarvello::ui {

namespace {

// Closes its object in its own creation step, once the components before it on the object have
// had theirs: the free rewards are created when the scene goes live (they must hear social logins
// and pay finished videos before the player ever opens them) and then stay out of sight, and out
// of reach of touches, until opened. It must be the object's last component.
class ClosedOnCreation final : public platform::Component {
  public:
    void onCreate() override { gameObject().setActive(false); }
    const platform::ClassInfo& reflection() const override {
        static const platform::ClassInfo info =
            platform::Reflect<ClosedOnCreation>("ClosedOnCreation").build();
        return info;
    }
};

// The back key closes the panel it sits on (the shop and the free rewards cover each other's
// buttons, so at most one of them is open), but only while the panel is what the player sees on
// top: the bonus announcement, a social dialog or an advert over it takes the key instead, so one
// press never closes two screens. Every screen over a panel dims the whole canvas, so the topmost
// thing at the centre tells which screen is on top.
class ClosesOnBack final : public platform::Component {
  public:
    // Each open screen with this component asks the same question in its own update, and only the
    // one found at the centre acts.
    void update() override {
        if (!engine().input().backKeyDown())
            return;
        platform::GameObject* top = platform::hitTest(engine(), {960, 540});
        // The hit is usually something inside the screen, such as its panel, so descendants count
        // as well as the screen itself. If nothing is hit, the key is left alone.
        if (top && (top == &gameObject() || top->isDescendantOf(&gameObject()))) {
            core::clickSound();
            gameObject().setActive(false);
        }
    }
    const platform::ClassInfo& reflection() const override {
        static const platform::ClassInfo info = platform::Reflect<ClosesOnBack>("ClosesOnBack").build();
        return info;
    }
};

// Makes a button show the panel (shown = true) or hide it (false); the same function serves the
// buttons that open a screen and those that close it.
void opens(platform::Button& button, platform::GameObject& panel, bool shown) {
    // The listener lives as long as the button, which may be longer than the panel. The Ref lets
    // it notice that the panel is gone, and the click then only makes its sound.
    platform::Ref<platform::GameObject> target(&panel);
    button.onClick.addListener([target, shown] {
        core::clickSound();
        if (platform::GameObject* object = target.get())
            object->setActive(shown);
    });
}

// A text aligned to the left, for rows and counters where values of changing length should start
// at the same place.
platform::Text& label(platform::Scene& scene, platform::GameObject& parent, const char* name,
                      platform::RectTransform rect, std::string value, int size, bool bold = true,
                      platform::Color color = palette::ink) {
    return text(scene, parent,
                {.name = name,
                 .rect = rect,
                 .text = std::move(value),
                 .fontSize = size,
                 .color = color,
                 .alignment = platform::TextAnchor::MiddleLeft,
                 .bold = bold});
}

// A screen-covering panel: a dim layer that takes every touch, the paper panel, its title, the
// balance counters and a close button. Returns the panel (its parent is the screen).
platform::GameObject& screenPanel(platform::Scene& scene, platform::GameObject& root, const char* name,
                                  const char* title, float w, float h) {
    auto& screen = scene.create(name, &root);
    screen.rect = at(0, 0, 1920, 1080);
    // Sits on the screen, not on the panel, because closing has to take the dim layer away too;
    // otherwise that layer would go on catching touches.
    screen.addComponent<ClosesOnBack>();
    dimLayer(scene, screen);
    // Created after the dim layer so that it lies over it. It takes touches itself, so the back
    // key's test at the centre finds this screen.
    auto& panel = image(scene, screen,
                        {.name = "Panel",
                         .rect = centred(w, h),
                         .sprite = "panel",
                         .color = palette::panel,
                         .raycastTarget = true})
                      .gameObject();
    auto& header =
        image(scene, panel,
              {.name = "Header", .rect = at(0, 0, w, 130), .sprite = "panelDark", .color = palette::deep})
            .gameObject();
    text(
        scene, header,
        {.name = "Title", .rect = centred(600, 130), .text = title, .fontSize = 56, .color = palette::white});
    // The counters component sits on the header and is given its two texts below. They start
    // empty.
    auto& counters = header.addComponent<BalanceCounters>();
    // The counters keep clear of the centred title at the widest balances ("1,234,567" coins,
    // "123,456" gems) in the narrowest panel.
    image(scene, header, {.name = "CoinIcon", .rect = at(30, 35, 60, 60), .sprite = "coin"});
    counters.coinsText = &label(scene, header, "Coins", at(100, 15, 210, 100), "", 44, true, palette::white);
    image(scene, header, {.name = "GemIcon", .rect = at(315, 35, 60, 60), .sprite = "gem"});
    counters.gemsText = &label(scene, header, "Gems", at(385, 15, 170, 100), "", 44, true, palette::white);
    // Placed from the right edge, so it fits any width: in a panel of 1500 it spans 1360 to 1470,
    // leaving 30 beside it and 10 above and below in the 130 high header.
    auto& close = button(scene, header,
                         {.name = "Close",
                          .rect = at(w - 140, 10, 110, 110),
                          .label = "X",
                          .sprite = "buttonRed",
                          .labelColor = palette::white,
                          .fontSize = 52});
    opens(close, screen, false);
    // Callers add their content to the panel, but must use parent() to show, hide or return the
    // whole screen.
    return panel;
}

// Expects a button whose caption is a child named "Text" with a Text component, as the buttons
// built here have.
platform::Text& buttonLabel(platform::Button& button) {
    return *button.gameObject().findChild("Text")->getComponent<platform::Text>();
}

// ---- shop ---------------------------------------------------------------------------------------

// A grid of one column (or two) in a rectangle of its own; the cells are sized by the shop's
// StretchyGridLayoutGroup from that rectangle, so they start at the grid's default size.
platform::GridLayoutGroup& cellGrid(platform::Scene& scene, platform::GameObject& panel, const char* name,
                                    platform::RectTransform rect, int columns, float gap) {
    auto& object = scene.create(name, &panel);
    object.rect = rect;
    auto& grid = object.addComponent<platform::GridLayoutGroup>();
    grid.constraint = platform::GridLayoutGroup::Constraint::FixedColumnCount;
    grid.constraintCount = columns;
    grid.spacing = {gap, gap};
    return grid;
}

// Builds one row for each power-up and hands its changing texts to the shop. Title and icon are
// fixed, so the shop gets no pointer to them.
platform::GridLayoutGroup& powerUpRows(platform::Scene& scene, platform::GameObject& panel,
                                       ShopPowerUpsManager& shop) {
    struct Row {
        const char* name;
        const char* title;
        const char* operation;
    };
    // The order matters: the position in this table is also the index into the shop's
    // powerUpObject and the argument passed to the operation. Moving a row here without the shop's
    // entries would show one power-up's price beside another's name.
    const Row rows[] = {{"Time", "Extra Time", "timePowerUpButtonFun"},
                        {"Zoom", "Zoom", "zoomPowerUpButtonFun"},
                        {"Hints", "Hints", "hintPowerUpButtonFun"},
                        {"AutoFill", "Auto Fill", "autoFillPowerUpButtonFun"}};
    label(scene, panel, "PowerUpsTitle", at(60, 150, 700, 70), "Power-ups", 48);
    // Four rows of 165 (each card 155 high, so 10 apart).
    auto& grid = cellGrid(scene, panel, "PowerUps", at(50, 230, 800, 660), 1, 0);
    for (int i = 0; i < 4; ++i) {
        auto& row = scene.create(rows[i].name, &grid.gameObject());
        row.rect = at(0, 0, 800, 155);
        image(scene, row,
              {.name = "Back",
               .rect = at(0, 0, 800, 155),
               .sprite = "panel",
               .color = platform::Color::rgb(0xF3E3C3)});
        label(scene, row, "Name", at(24, 8, 400, 50), rows[i].title, 40);
        // A reference, so that the texts created below are stored in the shop's own entry and not
        // in a copy. powerUpObject must already have four entries.
        powerUps& texts = shop.powerUpObject[static_cast<std::size_t>(i)];
        texts.powerLevelText = &label(scene, row, "Level", at(24, 58, 400, 44), "", 32, false);
        texts.powerDescriptionText = &label(scene, row, "Description", at(24, 102, 400, 44), "", 32, false);
        image(scene, row, {.name = "CoinIcon", .rect = at(400, 45, 64, 64), .sprite = "coin"});
        texts.powerUpgradePriceText = &label(scene, row, "Price", at(472, 30, 130, 95), "", 40);
        auto& upgrade = button(scene, row,
                               {.name = "Upgrade",
                                .rect = at(600, 25, 185, 105),
                                .label = "Upgrade",
                                .sprite = "button",
                                .fontSize = 36});
        // The row's index travels with the call: the "Hints" row, for example, calls
        // hintPowerUpButtonFun with 2.
        upgrade.onClick.addCall(shop, rows[i].operation, {platform::Value(i)});
    }
    return grid;
}

// The packs' grid keeps this gap between its cards, in both directions.
constexpr float packGap = 15;
// Two columns of 385, gap included. shopPanel() derives the padding percentage from this width and
// the gap, so the three stay in step.
constexpr float packGridWidth = 770;

// Builds one card per coin pack and fills the shop's four lists side by side. They are appended
// to, so they must be empty beforehand and this must run once per shop, or the index passed to
// buyItem would no longer match.
platform::GridLayoutGroup& coinPackCards(platform::Scene& scene, platform::GameObject& panel,
                                         ShopCoinsManager& shop) {
    label(scene, panel, "CoinsTitle", at(900, 150, 700, 70), "Coins", 48);
    const auto& packs = coinPacks();
    // Two columns of 385 × 330 less the gap: cards of 370 × 315.
    auto& grid = cellGrid(scene, panel, "CoinPacks", at(900, 230, packGridWidth, 660), 2, packGap);
    for (std::size_t i = 0; i < packs.size(); ++i) {
        auto& card = scene.create("Pack" + std::to_string(i), &grid.gameObject());
        card.rect = at(0, 0, 370, 315);
        image(scene, card,
              {.name = "Back",
               .rect = at(0, 0, 370, 315),
               .sprite = "panel",
               .color = platform::Color::rgb(0xF3E3C3)});
        image(scene, card, {.name = "CoinIcon", .rect = at(135, 20, 100, 100), .sprite = "coin"});
        // Created without its number, like the price below; the amounts themselves go into
        // itemValue and itemPrice.
        shop.valueText.push_back(
            &text(scene, card, {.name = "Value", .rect = at(10, 125, 350, 60), .fontSize = 40}));
        auto& buy =
            button(scene, card, {.name = "Buy", .rect = at(60, 195, 250, 105), .label = "0", .fontSize = 44});
        image(scene, buy.gameObject(), {.name = "GemIcon", .rect = at(30, 22, 56, 56), .sprite = "gem"});
        auto& price = buttonLabel(buy);
        // Moves the caption to the right of the gem, which ends at 30 + 56 = 86 inside the button,
        // so that the price starts clear of it at 90.
        price.gameObject().rect = at(90, 0, 140, 100);
        shop.priceText.push_back(&price);
        // Amount and price come from the same pack as the card, so button 0 stands for 1000 coins
        // at 10 gems.
        shop.itemValue.push_back(packs[i].coins);
        shop.itemPrice.push_back(packs[i].gems);
        // The index is what ties the button to its entry in the four lists; the call carries
        // neither price nor amount.
        buy.onClick.addCall(shop, "buyItem", {platform::Value(static_cast<int>(i))});
    }
    return grid;
}

platform::GameObject& shopPanel(platform::Scene& scene, platform::GameObject& root, EconomyPanels& out) {
    auto& panel = screenPanel(scene, root, "Shop", "Shop", 1700, 960);
    auto& powerUpShop = panel.addComponent<ShopPowerUpsManager>();
    auto& coinShop = panel.addComponent<ShopCoinsManager>();
    // One line of text serves both managers. It starts at y = 890, just where the two grids end
    // (230 + 660), and reaches 950 in a panel 960 high.
    auto& warning =
        text(scene, panel,
             {.name = "Warning", .rect = at(50, 890, 1600, 60), .fontSize = 36, .color = palette::coral});
    powerUpShop.warningText = &warning;
    coinShop.warningText = &warning;
    auto& rows = powerUpRows(scene, panel, powerUpShop);
    auto& packs = coinPackCards(scene, panel, coinShop);
    // The packs' grid (entry 1) is the one watched; both grids fill their rectangles.
    auto& cells = panel.addComponent<StretchyGridLayoutGroup>();
    // The gap as a percentage of one column's width: 15 / 385 × 100, about 3.9.
    cells.childPaddingPercentage = packGap / (packGridWidth / 2) * 100;
    // Rows and columns must match what the grids hold: four power-ups in one column and four packs
    // in two by two. Adding a pack or a power-up means changing these numbers as well.
    cells.uiScalerGameObjects = {
        UIScaler{.parent_rect = &rows.gameObject(), .grid_layout = &rows, .rows = 4, .cols = 1},
        UIScaler{.parent_rect = &packs.gameObject(),
                 .grid_layout = &packs,
                 .rows = 2,
                 .cols = 2,
                 .isChildItem = true}};
    out.powerUpShop = &powerUpShop;
    out.coinShop = &coinShop;
    // Hidden at once, unlike the free rewards, which have to be created before they close. The
    // screen is the panel's parent, so the dim layer goes with it.
    panel.parent()->setActive(false);
    return *panel.parent();
}

// ---- free rewards -------------------------------------------------------------------------------

struct RewardRow {
    // What the caller still needs from a finished row: the row to lay further texts on, the mark
    // that shows a payment, and the button to bind.
    platform::GameObject* row;
    platform::GameObject* animation;
    platform::Button* button;
};

RewardRow rewardRow(platform::Scene& scene, platform::GameObject& panel, int index, const char* name,
                    const char* title, const char* amount, const char* icon, const char* action,
                    const char* reward) {
    auto& row = scene.create(name, &panel);
    // Rows are 150 apart and 140 high. The last one, index 4, starts at 760 and ends at 900,
    // inside the panel's 940; a sixth would run past its bottom edge.
    row.rect = at(50, 160 + index * 150.0f, 1400, 140);
    image(scene, row,
          {.name = "Back",
           .rect = at(0, 0, 1400, 140),
           .sprite = "panel",
           .color = platform::Color::rgb(0xF3E3C3)});
    image(scene, row, {.name = "Icon", .rect = at(25, 25, 90, 90), .sprite = icon});
    label(scene, row, "Title", at(140, 10, 620, 65), title, 42);
    label(scene, row, "Amount", at(140, 72, 620, 55), amount, 32, false);
    // The mark sits between the row's texts, which end at 760, and the button, which starts at
    // 1010, so it covers neither.
    auto& animation = text(scene, row,
                           {.name = "Reward",
                            .rect = at(760, 20, 220, 100),
                            .text = reward,
                            .fontSize = 56,
                            .color = platform::Color::rgb(0xC98A12)});
    // The mark rises and fades once per payment (the free rewards only show it).
    auto& mark = animation.gameObject().addComponent<RisingMark>();
    // Gives the mark a group on its own object, so fading it leaves the rest of the row as it is.
    mark.group = &animation.gameObject().addComponent<platform::CanvasGroup>();
    auto& act = button(scene, row,
                       {.name = "Button", .rect = at(1010, 15, 360, 110), .label = action, .fontSize = 44});
    return {&row, &animation.gameObject(), &act};
}

// The announcement that a bonus has arrived. It is a child of the root and not of the free
// rewards, so it can be shown even while that screen is closed.
platform::GameObject& bonusScreen(platform::Scene& scene, platform::GameObject& root) {
    auto& screen = scene.create("BonusScreen", &root);
    screen.rect = at(0, 0, 1920, 1080);
    dimLayer(scene, screen);
    auto& panel = image(scene, screen,
                        {.name = "Panel",
                         .rect = centred(900, 560),
                         .sprite = "panel",
                         .color = palette::panel,
                         .raycastTarget = true})
                      .gameObject();
    image(scene, panel, {.name = "Coin", .rect = at(370, 50, 160, 160), .sprite = "coin"});
    text(scene, panel,
         {.name = "Title", .rect = at(40, 230, 820, 90), .text = "Bonus received!", .fontSize = 60});
    text(scene, panel,
         {.name = "Line",
          .rect = at(40, 320, 820, 60),
          .text = "Your balance has been topped up.",
          .fontSize = 36,
          .bold = false});
    auto& ok = button(scene, panel,
                      {.name = "OK", .rect = at(270, 410, 360, 112), .label = "OK", .sprite = "button"});
    // OK and the back key do the same thing: they hide the screen, which stays in the scene for
    // the next bonus.
    opens(ok, screen, false);
    screen.addComponent<ClosesOnBack>();
    screen.setActive(false);
    return screen;
}

platform::GameObject& freeRewardsPanel(platform::Scene& scene, platform::GameObject& root,
                                       EconomyPanels& out) {
    auto& panel = screenPanel(scene, root, "FreeRewards", "Free Rewards", 1500, 940);
    // The script sits on the screen itself, the same object that gets ClosedOnCreation at the end,
    // and must be added before it.
    auto& rewards = panel.parent()->addComponent<FreePointsScript>();
    std::string dailyGems = std::to_string(PlayerInfo::dailyBonusReward);

    auto daily =
        rewardRow(scene, panel, 0, "Daily", "Daily Bonus", "5 gems every day", "gem", "Collect", "+5");
    // Operations are found by name, so this spelling has to match the one the script registers,
    // letter for letter.
    daily.button->onClick.addCall(rewards, "recieveDailyBonus");
    rewards.dailyBonusCollectButton = &daily.button->gameObject();
    rewards.dailyBonusAnimation = daily.animation;
    // Lies over the place of the Collect button and is created later, so it is drawn on top of it.
    // It starts empty.
    rewards.dailyBonusCollectText =
        &text(scene, *daily.row, {.name = "Countdown", .rect = at(1010, 5, 360, 130), .fontSize = 34});
    // A child of the Collect button, so it disappears whenever the button is hidden. Its negative
    // y lets it stick out over the button's top edge.
    auto& badge =
        image(scene, daily.button->gameObject(),
              {.name = "Badge", .rect = at(310, -15, 60, 60), .sprite = "circle", .color = palette::coral});
    text(scene, badge.gameObject(), {.name = "Mark", .text = "!", .fontSize = 40, .color = palette::white});
    rewards.notifyImage = &badge.gameObject();

    auto video = rewardRow(scene, panel, 1, "Video", "Watch a Video", "250 coins for each video watched",
                           "coin", "Watch", "+250");
    video.button->onClick.addCall(rewards, "requestWatchVideoBonus");
    rewards.watchVideoButtonGO = &video.button->gameObject();
    rewards.watchVideoAnimation = video.animation;
    // The message takes the place of the Watch button: it spans 1000 to 1380, the button 1010 to
    // 1370. Both are handed to the script as whole objects, which can be switched on and off
    // separately.
    auto& noVideo = text(scene, *video.row,
                         {.name = "NoVideo",
                          .rect = at(1000, 5, 380, 130),
                          .text = "No video right now, try again soon",
                          .fontSize = 30,
                          .color = palette::coral});
    // Hidden from the start, so that the row first shows its button.
    noVideo.gameObject().setActive(false);
    rewards.watchVideoErrorTextGO = &noVideo.gameObject();

    auto connect = rewardRow(scene, panel, 2, "Connect", "Connect your Account", "100 coins, the first time",
                             "coin", "Connect", "+100");
    connect.button->onClick.addCall(rewards, "requestFBConnectBonus");
    rewards.connectFacebookAnimation = connect.animation;
    // The script takes a list of objects here; this screen supplies a single one, the Connect
    // button.
    rewards.ConnectFB = {&connect.button->gameObject()};
    // For sharing and inviting, the script is given only the mark to play. Their buttons are bound
    // but not handed over.
    auto share = rewardRow(scene, panel, 3, "Share", "Share the Game", "100 coins for every share", "coin",
                           "Share", "+100");
    share.button->onClick.addCall(rewards, "requestFBShareBonus");
    rewards.shareFacebookAnimation = share.animation;
    auto invite = rewardRow(scene, panel, 4, "Invite", "Invite Friends", "5 gems for every invitation", "gem",
                            "Invite", "+5");
    invite.button->onClick.addCall(rewards, "requestFBInviteFriendBonus");
    rewards.inviteFacebookAnimation = invite.animation;

    // Built shown (see buildEconomyPanels); the screen closes itself once its rewards are created.
    panel.parent()->addComponent<ClosedOnCreation>();
    // buildEconomyPanels() needs this pointer later to connect the bonus screen, which does not
    // exist yet at this point.
    out.freePoints = &rewards;
    return *panel.parent();
}

// ---- rate prompt --------------------------------------------------------------------------------

platform::GameObject& ratePrompt(platform::Scene& scene, platform::GameObject& root, EconomyPanels& out) {
    // The prompt is split in two: the holder stays active and carries RatePopUp, while the window
    // inside it is what gets shown and hidden. With the component on the window, hiding the window
    // would put the component out of action too.
    auto& holder = scene.create("RatePrompt", &root);
    holder.rect = at(0, 0, 1920, 1080);
    auto& rate = holder.addComponent<RatePopUp>();
    auto& window = scene.create("Window", &holder);
    window.rect = at(0, 0, 1920, 1080);
    // The back key closes it for this load only (it asks again on a later one): the player has
    // answered neither no nor rate.
    window.addComponent<ClosesOnBack>();
    dimLayer(scene, window);
    auto& panel = image(scene, window,
                        {.name = "Panel",
                         .rect = centred(1000, 620),
                         .sprite = "panel",
                         .color = palette::panel,
                         .raycastTarget = true})
                      .gameObject();

    // The first of two pages that fill the same rectangle of the panel; the second, RateGame, is
    // created later and so lies over this one.
    auto& like = scene.create("LikeGame", &panel);
    like.rect = at(0, 0, 1000, 620);
    image(scene, like, {.name = "Heart", .rect = at(420, 50, 160, 160), .sprite = "star"});
    text(
        scene, like,
        {.name = "Question", .rect = at(40, 230, 920, 100), .text = "Do you like Zarvello?", .fontSize = 60});
    auto& yes = button(scene, like,
                       {.name = "Yes", .rect = at(540, 400, 340, 120), .label = "Yes!", .sprite = "button"});
    yes.onClick.addCall(rate, "likeGameYes");
    auto& no = button(scene, like,
                      {.name = "No",
                       .rect = at(120, 400, 340, 120),
                       .label = "No",
                       .sprite = "buttonRed",
                       .labelColor = palette::white});
    no.onClick.addCall(rate, "likeGameNo");

    auto& rating = scene.create("RateGame", &panel);
    rating.rect = at(0, 0, 1000, 620);
    text(scene, rating,
         {.name = "Ask", .rect = at(40, 40, 920, 90), .text = "Rate us on the store", .fontSize = 56});
    // Both pictures are looked up once here and kept by the prompt, which needs them to draw a
    // star as full or empty.
    rate.fullStar = platform::sprites().get("star");
    rate.emptyStar = platform::sprites().get("starEmpty");
    // Five stars of 130 placed 160 apart: the first starts at 115 and the last ends at 885,
    // leaving 115 on each side of the 1000 wide page.
    for (int i = 0; i < 5; ++i) {
        auto& star = button(scene, rating,
                            {.name = "Star" + std::to_string(i),
                             .rect = at(115 + i * 160.0f, 170, 130, 130),
                             .label = "",
                             .sprite = "starEmpty"});
        // Stars count from 0, so the fifth star passes 4.
        star.onClick.addCall(rate, "ratingStarsFun", {platform::Value(i)});
        // Stored by index, not appended, so ratingStars must already have room for five. Entry i
        // has to be the star that passes i.
        rate.ratingStars[static_cast<std::size_t>(i)] = star.gameObject().getComponent<platform::Image>();
    }
    auto& go = button(scene, rating,
                      {.name = "Rate", .rect = at(320, 400, 360, 120), .label = "Rate", .sprite = "button"});
    go.onClick.addCall(rate, "rateGameFun");

    rate.windowRateMeScreen = &window;
    rate.likeGame = &like;
    rate.rateGame = &rating;
    // Only the window is hidden, and only after everything has been wired up. The holder is
    // returned active.
    window.setActive(false);
    out.rate = &rate;
    return holder;
}

} // namespace

// The one list of packs from which the shop builds its cards; a pack's position is the index that
// buyItem receives. Bigger packs never give less per gem: 100 coins for the first, 125 for the
// next two and about 133 for the last. The list is built on the first call, and the reference
// stays valid afterwards.
const std::vector<CoinPack>& coinPacks() {
    static const std::vector<CoinPack> packs = {{1000, 10}, {2500, 20}, {5000, 40}, {10000, 75}};
    return packs;
}

// The order is part of the result. The bonus screen comes after the shop and the free rewards, so
// it covers them and takes the back key first, and the rate prompt lies over all of these.
EconomyPanels buildEconomyPanels(platform::Scene& scene, platform::GameObject& root) {
    EconomyPanels out;
    out.shop = &shopPanel(scene, root, out);
    out.freeRewards = &freeRewardsPanel(scene, root, out);
    out.bonusScreen = &bonusScreen(scene, root);
    // Needs both sides: freeRewardsPanel() has set freePoints, and the bonus screen has just been
    // created.
    out.freePoints->bonusCoinsScreen = out.bonusScreen;
    out.ratePrompt = &ratePrompt(scene, root, out);
    return out;
}

// Adds the two buttons that open the panels, with (x, y) as the top left corner of the first. The
// panels must come from buildEconomyPanels(), since shop and freeRewards are dereferenced here.
// The second button starts 330 further right, 30 past the end of the first.
void economyButtons(platform::Scene& scene, platform::GameObject& parent, const EconomyPanels& panels,
                    float x, float y) {
    auto& shop = button(scene, parent,
                        {.name = "ShopButton",
                         .rect = at(x, y, 300, 110),
                         .label = "Shop",
                         .sprite = "buttonBlue",
                         .labelColor = palette::white});
    opens(shop, *panels.shop, true);
    auto& free = button(scene, parent,
                        {.name = "FreeRewardsButton",
                         .rect = at(x + 330, y, 300, 110),
                         .label = "Free",
                         .sprite = "buttonGold"});
    opens(free, *panels.freeRewards, true);
    auto& badge = image(
        scene, free.gameObject(),
        {.name = "DailyBadge", .rect = at(250, -20, 66, 66), .sprite = "circle", .color = palette::coral});
    text(scene, badge.gameObject(), {.name = "Mark", .text = "!", .fontSize = 44, .color = palette::white});
    // Starts hidden, so that no mark appears before the daily bonus has been looked at.
    badge.gameObject().setActive(false);
    // The component sits on the button, which stays active, and not on the badge, because a
    // component on a hidden object could not bring that object back.
    free.gameObject().addComponent<DailyBonusBadge>().badge = &badge.gameObject();
}

// Gives the advert manager an object of its own under the root, so that closing a panel does not
// switch it off. Each call creates another one.
AdsManager& addAdvertCoordinator(platform::Scene& scene, platform::GameObject& root) {
    return scene.create("AdsManager", &root).addComponent<AdsManager>();
}

} // namespace zarvello::ui
