#pragma once
// Pieces of a cup board that every board scene builds the same way (the single-player level and,
// later, the duel): cups, drop slots, the row and the column of target slots, the tray of home
// slots, a card view with its appearance and achieved-card animations, the power-up bar, and the
// deck. Each helper takes a small Def with defaults and returns what a controller is wired to.

#include <array>
#include <string>
#include <vector>

#include "board/Card.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"

namespace platform {
class Scene;
class Image;
class Text;
class Button;
} // namespace platform

namespace zarvello {
class PowerUpBar;
class PowerUpBoard;
} // namespace zarvello

namespace zarvello::boardparts {

// Reference size of a cup on the board (the art's 100:140 aspect).
inline constexpr platform::Vec2 cupSize{110, 154};
// The size of a cup in a slot of `slot` size: cupSize, or smaller with the same shape where the
// slot is too low or narrow for it, so that every cup stays inside its slot's outline.
platform::Vec2 cupSizeIn(platform::Vec2 slot);

// A cup named "1"…"5": its picture, its hit switch (CanvasGroup) and its drag handler.
platform::GameObject& cup(platform::Scene& scene, platform::GameObject& parent, int index);

struct SlotDef {
    std::string name = "Slot";
    platform::Vec2 size{170, 170};
    bool home = false; // a tray slot: tagged "Player", its outline always shown
};
// A drop slot: its outline image, the slot component, and a layout that centres its cup.
platform::GameObject& slot(platform::Scene& scene, platform::GameObject& parent, const SlotDef& def);

struct SlotLineDef {
    std::string name;
    platform::RectTransform rect;
    bool vertical = false; // a column (a grid whose spacing the controller changes) or a row
    platform::Vec2 slotSize{170, 170};
    float spacing = 24; // between slots (the row only; the column starts at 0)
};
// Five target slots in a row or a column; their outline images in slot order go to `outlines`.
// With `badges`, the line also gets the hint's cup badges (hidden), one over the corner of each
// slot in slot order; they follow the slots when the column closes up.
platform::GameObject& targetSlots(platform::Scene& scene, platform::GameObject& parent,
                                  const SlotLineDef& def, std::vector<platform::Image*>& outlines,
                                  std::vector<platform::Image*>* badges = nullptr);

struct TableDef {
    platform::Rect table;  // the green table under the target lines
    float rowY = 560;      // the row's top (946 × 170, centred on the table)
    platform::Rect column; // five slots edge to edge, each as wide as the column
};
struct TableLines {
    platform::GameObject& row;
    platform::GameObject& column;
};
// The table and its two lines of target slots, their outlines and hint badges kept by `board`;
// both lines start hidden (a deal shows one).
TableLines tableLines(platform::Scene& scene, platform::GameObject& parent, const TableDef& def,
                      PowerUpBoard& board);

struct TrayDef {
    platform::RectTransform rect;
    platform::Vec2 slotSize{170, 170};
    float spacing = 12;
};
struct Tray {
    platform::GameObject* root = nullptr;
    std::vector<platform::GameObject*> homeSlots; // home slot i holds cup i at the start
    std::vector<platform::GameObject*> cups;      // cup "k+1" at entry k
};
// The tray with five home slots tagged "Player", each holding its cup.
Tray tray(platform::Scene& scene, platform::GameObject& parent, const TrayDef& def);

// The rect of a stacked card `width` wide at `x`, beside a column of five slots laid edge to edge
// in `column`: its five rows (the card art's cells, platform/render/ArtSvg.h) stand level with the
// five slots.
platform::RectTransform stackedCardBeside(const platform::Rect& column, float x, float width);

struct CardViewDef {
    std::string name;
    platform::RectTransform rect;
    std::string achievedClip;              // "VerticalCardAchievedAnim" or "HorizontalCardAchievedAnim"
    platform::GameObject* table = nullptr; // hidden with the card when the achieved clip ends
};
// A card picture with an Animator: an appearance clip played on every activation and the
// achieved-card clip, which swells the card, holds it and shrinks it away together with its table
// (the cups on it shrink with the card), then hides both, so that a deal of the other orientation
// never leaves the old pair on screen.
platform::GameObject& cardView(platform::Scene& scene, platform::GameObject& parent, const CardViewDef& def);

struct PowerUpBarDef {
    platform::RectTransform rect;
    platform::Vec2 buttonSize{280, 120};
    float spacing = 22;
    bool withTimeButton = true;
};
// The bar's four buttons and labels, wired into `bar` and bound to its operations. The time button
// is bound to "timePowerUpButtonFun" when the bar has one.
platform::GameObject& powerUpBar(platform::Scene& scene, platform::GameObject& parent, PowerUpBar& bar,
                                 const PowerUpBarDef& def);

// The deck of the game (every card picture registered by name), `count` cards.
std::vector<card> deck(int count);

// The five cup colours of the palette (red, blue, green, yellow, black).
std::array<platform::Color, 5> cupColours();

} // namespace zarvello::boardparts
