// "SinglePlayer": one single-player level. The table in the middle (the card picture above its
// row of slots, or beside its column for a stacked card), the tray of cups on one side and the
// power-up bar on the other (swapped by the handedness setting), the clock, the target and the
// level number on top; pause, results and the profile panel above it all.
#include "scenes/SinglePlayerScene.h"

#include <array>

#include "board/CardsInventory.h"
#include "board/GameManager.h"
#include "board/PowerUpBar.h"
#include "platform/engine/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "scenes/BoardParts.h"
#include "scenes/EconomyPanels.h"
#include "scenes/OneTimeHint.h"
#include "scenes/SinglePlayerScreens.h"
#include "scenes/Widgets.h"

namespace zarvello {

namespace {

using boardparts::cardView;
using boardparts::tableLines;
using ui::at;

constexpr int deckSize = 60;

// The green table; the card views, the zoom views and the zoom gauge all lie inside it.
constexpr platform::Rect tableRect{318, 150, 1284, 900};
// The column of a stacked card's slots: five slots of 170×140 edge to edge, low enough for the
// card beside it, whose rows stand level with them, to have a zoom 1.15 times its size.
constexpr platform::Rect levelColumnRect{760, 222, 170, 700};

// Anchor points of the two layouts: entry 0 for the power-up bar, entry 1 for the tray. A
// right-handed player has the cups on the right.
void anchors(platform::Scene& scene, platform::GameObject& parent, GameManager& level) {
    // Both rects are placed by their top-left corner (their pivot).
    auto group = [&](const char* name, float barX, float trayX) {
        auto& g = scene.create(name, &parent);
        g.rect = at(0, 0, 1920, 1080);
        auto& bar = scene.create("PowerUpBar", &g);
        bar.rect = at(barX, 330, 2, 2);
        auto& tray = scene.create("Tray", &g);
        tray.rect = at(trayX, 148, 2, 2);
        return std::array<platform::GameObject*, 2>{&bar, &tray};
    };
    level.rightPosition = group("RightPosition", 25, 1717);
    level.leftPosition = group("LeftPosition", 1615, 13);
}

void topBar(platform::Scene& scene, platform::GameObject& parent, GameManager& level) {
    auto white = ui::palette::white;
    level.levelNumberText = &ui::text(scene, parent,
                                      {.name = "LevelText",
                                       .rect = at(40, 24, 420, 100),
                                       .text = "Level: 1",
                                       .fontSize = 54,
                                       .color = white,
                                       .alignment = platform::TextAnchor::MiddleLeft});
    ui::image(scene, parent, {.name = "TargetBack", .rect = at(800, 24, 320, 100), .sprite = "panelDark"});
    level.levelTargetText = &ui::text(
        scene, parent,
        {.name = "TargetText", .rect = at(800, 24, 320, 100), .text = "0/1", .fontSize = 60, .color = white});
    level.levelTimerText = &ui::text(scene, parent,
                                     {.name = "TimerText",
                                      .rect = at(1330, 24, 360, 100),
                                      .text = "15S",
                                      .fontSize = 64,
                                      .color = white,
                                      .alignment = platform::TextAnchor::MiddleRight});
    auto& pause = ui::button(scene, parent,
                             {.name = "Pause",
                              .rect = at(1770, 14, 126, 126),
                              .label = "II",
                              .sprite = "buttonBlue",
                              .color = platform::colors::white,
                              .labelColor = white,
                              .fontSize = 56});
    pause.onClick.addCall(level, "pauseGameButton");
}

// The table: card pictures, the row and the column, the zoom views and their gauge.
void table(platform::Scene& scene, platform::GameObject& board, GameManager& level) {
    auto [row, column] =
        tableLines(scene, board, {.table = tableRect, .rowY = 560, .column = levelColumnRect}, level);
    level.CupsOnTheTableHorizontal = &row;
    level.CupsOnTheTableVertical = &column;
    level.horizontalCard = &cardView(scene, board,
                                     {.name = "HorizontalCard",
                                      .rect = at(560, 210, 800, 224),
                                      .achievedClip = "HorizontalCardAchievedAnim",
                                      .table = &row});
    // Its rows level with the column's slots, a little shorter than the table, so that its zoom
    // (nearly the table's height) is larger than it.
    level.verticalCard = &cardView(scene, board,
                                   {.name = "VerticalCard",
                                    .rect = boardparts::stackedCardBeside(levelColumnRect, 1010, 190),
                                    .achievedClip = "VerticalCardAchievedAnim",
                                    .table = &column});
}

// The zoom views lie over the small cards, centred on them and inside the table, with the gauge
// along the table's bottom edge below them.
void zoomViews(platform::Scene& scene, platform::GameObject& parent, GameManager& level) {
    auto& horizontal =
        ui::image(scene, parent, {.name = "ZoomHorizontalCard", .rect = at(340, 172, 1240, 347)});
    auto& vertical = ui::image(scene, parent, {.name = "ZoomVerticalCard", .rect = at(995, 151, 220, 842)});
    for (auto* view : {&horizontal, &vertical}) {
        view->preserveAspect = true;
        view->gameObject().setActive(false);
    }
    level.zoomPowerUpHorizontalCard = &horizontal.gameObject();
    level.zoomPowerUpVerticalCard = &vertical.gameObject();
    auto& gauge = ui::image(
        scene, parent, {.name = "ZoomGauge", .rect = at(660, 1018, 600, 24), .sprite = "progressBarGold"});
    gauge.type = platform::Image::Type::Filled;
    gauge.setEnabled(false);
    level.zoomCardSlider = &gauge;
}

void colours(GameManager& level) {
    auto cups = boardparts::cupColours();
    level.whiteColor = platform::colors::white;
    level.redColor = cups[0];
    level.blueColor = cups[1];
    level.greenColor = cups[2];
    level.yellowColor = cups[3];
    level.blackColor = cups[4];
}

} // namespace

void buildSinglePlayerScene(platform::Scene& scene) {
    auto& root = ui::canvas(scene);
    ui::image(scene, root, {.name = "Background", .color = platform::Color::rgb(0x2E3A78)});
    auto& level = scene.create("GameManager", &root).addComponent<GameManager>();
    colours(level);

    auto& inGame = scene.create("InGameUi", &root);
    inGame.rect = at(0, 0, 1920, 1080);
    level.inGameUiScreen = &inGame;
    anchors(scene, inGame, level);

    // Every slot lies below the deck's object, so each drop reaches its HasChanged.
    auto& board = scene.create("Board", &inGame);
    board.rect = at(0, 0, 1920, 1080);
    auto& deck = board.addComponent<CardsInventory>();
    deck.cardsInventoryItems = boardparts::deck(deckSize);
    table(scene, board, level);
    auto tray = boardparts::tray(scene, board, {.rect = at(1717, 148, 190, 900)});
    level.cupsInventoryRect = tray.root;
    level.cardParentSlot = tray.homeSlots;
    level.cards = tray.cups;
    deck.slots = {level.CupsOnTheTableHorizontal, level.CupsOnTheTableVertical};
    auto& arrangement = ui::text(scene, board,
                                 {.name = "ArrangementText",
                                  .rect = at(20, 1040, 300, 36),
                                  .fontSize = 24,
                                  .color = ui::palette::white});
    arrangement.gameObject().setActive(false); // read by the controller, not shown
    deck.inventoryText = &arrangement;
    level.cardInventoryScript = &deck;

    auto& bar = board.addComponent<PowerUpsManager>();
    level.powerUpButtonsRect = &boardparts::powerUpBar(scene, board, bar, {.rect = at(25, 330, 280, 546)});
    zoomViews(scene, board, level);
    topBar(scene, inGame, level);

    // A new player's first level says once what to do, until the first cup lands on the table.
    auto& hint = ui::oneTimeHint(scene, board,
                                 {.key = firstDropHintKey,
                                  .text = "Drag the cups into the order the card shows",
                                  .rect = at(tableRect.x + 12, 982, tableRect.w - 24, 56)});
    hint.isDone = [&deck, &level] { return !deck.inventoryText->text.empty() || level.cardCount > 0; };
    // The zoom's gauge runs along the same edge of the table.
    hint.makesWay = [&level] { return level.isZoomStarted; };

    singleplayer::screens(scene, root, level);
    ui::addAdvertCoordinator(scene, root);
}

} // namespace zarvello
