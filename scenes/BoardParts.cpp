/*
 * Builds the pieces of a cup board in a scene and wires them to the objects that control them.
 * slot() is the common part: targetSlots() lines up five for the answer, and tray() makes five
 * more as homes, each with a cup() already inside. tableLines() stores both target lines' outlines
 * and badges in the board, while cardView() can be given a table that shrinks and hides together
 * with the card. Siblings are created back to front, because a later one is drawn over an earlier
 * one. What is returned or stored are references to objects living in the scene, not copies.
 */
#include "scenes/BoardParts.h"

#include <algorithm>
#include <cmath>

#include "board/DragHandler.h"
#include "board/PowerUpBar.h"
#include "board/PowerUpBoard.h"
#include "board/cupSlots.h"
#include "platform/engine/Animator.h"
#include "platform/engine/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/GridLayoutGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/Text.h"
#include "scenes/Widgets.h"

#include "platform/render/ArtCatalog.h"
#include "platform/render/CardArt.h"
#include "platform/render/Palette.h"

namespace zarvello::boardparts {

namespace {

// Hides a card view's pair (the card and its table) at the end of the achieved-card clip.
class CardPairHider final : public platform::Component {
  public:
    platform::GameObject* table = nullptr;
    // Called through the event at the end of the achieved clip, which names it "hidePair", so the
    // name registered in reflection() and the one in cardView() must stay the same. The table is
    // optional. The card itself is only scaled to nothing and stays active, whereas the table is
    // deactivated.
    void hidePair() {
        if (table) {
            table->setActive(false);
            table->rect.scale = {1, 1}; // whole again when the next deal shows it
        }
        gameObject().rect.scale = {0, 0}; // the appearance clip brings it back on the next deal
    }
    const platform::ClassInfo& reflection() const override {
        static const platform::ClassInfo info = platform::Reflect<CardPairHider>("CardPairHider")
                                                    .field("table", &CardPairHider::table)
                                                    .op("hidePair", &CardPairHider::hidePair)
                                                    .build();
        return info;
    }
};

// Keeps each hint badge over the top-left corner of its slot. The badges lie in an overlay of the
// line (outside its layout, after the five slots, so they are drawn over the cups and are never
// taken for a slot), and the slots move when the column closes up after a match.
class HintBadgeFollower final : public platform::Component {
  public:
    platform::GameObject* line = nullptr;
    // Entry i follows child i of the line, which holds only while the slots are the line's first
    // children.
    std::vector<platform::Image*> badges;
    static constexpr float size = 72, inset = 2;
    void lateUpdate() override {
        if (!line)
            return;
        platform::Rect origin = line->worldRect();
        // Stops at the shorter of the two lists. Badges that are switched off are moved as well,
        // so one is already in its place when it is switched on.
        for (std::size_t i = 0; i < badges.size() && i < line->childCount(); ++i) {
            // Subtracting the line's origin turns the slot's world position into one inside the
            // overlay, which is stretched over the whole line. In a row of 170 wide slots with 24
            // between them, the second slot starts at 194 and its badge goes to 196.
            platform::Rect slot = line->child(i)->worldRect();
            badges[i]->gameObject().rect =
                ui::at(slot.x - origin.x + inset, slot.y - origin.y + inset, size, size);
        }
    }
    const platform::ClassInfo& reflection() const override {
        static const platform::ClassInfo info = platform::Reflect<HintBadgeFollower>("HintBadgeFollower")
                                                    .field("line", &HintBadgeFollower::line)
                                                    .build();
        return info;
    }
};

void setScale(platform::GameObject& o, float s) {
    o.rect.scale = {s, s};
}

// The same rect with its pivot at its centre, so that a scale grows and shrinks it about its middle
// (for a rect of fixed size, whose anchors meet at one point).
platform::RectTransform pivotAtCentre(platform::RectTransform r) {
    // Moving the pivot alone would shift the rect, so the position moves by the same distance
    // first. With pivot.x at 0 and a width of 946, x grows by 473. The old pivot is needed here,
    // so it is overwritten last.
    r.anchoredPosition.x += (0.5f - r.pivot.x) * r.sizeDelta.x;
    r.anchoredPosition.y += (0.5f - r.pivot.y) * r.sizeDelta.y;
    r.pivot = {0.5f, 0.5f};
    return r;
}

// Runs from 0 at t = 0 to 1 at t = 1 but passes its goal on the way: the peak is about 1.1 near t
// = 0.58, set by the constant c. Callers must cope with values above 1.
float easeOutBack(float t) {
    const float c = 1.70158f;
    float u = t - 1;
    return 1 + (c + 1) * u * u * u + c * u * u;
}

} // namespace

std::array<platform::Color, 5> cupColours() {
    std::array<platform::Color, 5> out;
    for (int i = 0; i < 5; ++i)
        out[static_cast<std::size_t>(i)] = platform::palette::color(platform::palette::cupColors[i]);
    return out;
}

// The index counts from 0 while the names count from 1: index 0 gives the object "1" with the
// sprite "cup1". An index outside 0 to 4 has no place in the set of five. The position is left at
// (0, 0) because the layout of the slot it is put in places it.
platform::GameObject& cup(platform::Scene& scene, platform::GameObject& parent, int index) {
    auto& object = scene.create(std::to_string(index + 1), &parent);
    // Pivot in the middle: a dragged cup is held by its centre.
    object.rect = platform::RectTransform::fixed(0, 0, cupSize.x, cupSize.y, {0, 0}, {0.5f, 0.5f});
    auto& picture = object.addComponent<platform::Image>();
    picture.setSpriteByName("cup" + std::to_string(index + 1));
    picture.preserveAspect = true;
    picture.raycastTarget = true;
    object.addComponent<platform::CanvasGroup>();
    object.addComponent<DragHandler>();
    return object;
}

platform::Vec2 cupSizeIn(platform::Vec2 slot) {
    // Clear of the dashed outline on every side.
    constexpr float margin = 6;
    // The tighter side decides, and a cup is never enlarged. A 170 × 170 slot allows 158 / 154,
    // above 1, so the cup keeps 110 × 154. A 100 × 100 slot allows 88 / 110 = 0.8 and 88 / 154 =
    // 0.57, so the cup becomes about 63 × 88. A slot under 12 on a side would give a negative
    // scale, which the next line turns into 0.
    float scale = std::min({1.0f, (slot.x - 2 * margin) / cupSize.x, (slot.y - 2 * margin) / cupSize.y});
    return cupSize * std::max(scale, 0.0f);
}

platform::GameObject& slot(platform::Scene& scene, platform::GameObject& parent, const SlotDef& def) {
    auto& object = scene.create(def.name, &parent);
    object.rect = ui::at(0, 0, def.size.x, def.size.y);
    // Only tray slots carry the tag, which is how they can be told from target slots of the same
    // build.
    if (def.home)
        object.setTag(cupSlots::homeTag);
    auto& outline = object.addComponent<platform::Image>();
    outline.setSpriteByName("slot");
    outline.raycastTarget = true;
    object.addComponent<cupSlots>();
    // The drop only changes the cup's parent; this layout puts it in the middle of its new slot.
    auto& centre = object.addComponent<platform::GridLayoutGroup>();
    // The cell is worked out from this slot, not from the cup, so a cup takes on the size that
    // fits whichever slot it lies in.
    centre.cellSize = cupSizeIn(def.size);
    centre.childAlignment = platform::TextAnchor::MiddleCenter;
    return object;
}

platform::GameObject& targetSlots(platform::Scene& scene, platform::GameObject& parent,
                                  const SlotLineDef& def, std::vector<platform::Image*>& outlines,
                                  std::vector<platform::Image*>* badges) {
    // The slots must be created before the overlay further down: code that walks the line's
    // children by index counts on entries 0 to 4 being slots.
    auto& line = scene.create(def.name, &parent);
    line.rect = pivotAtCentre(def.rect); // it shrinks away about its middle with its card
    if (def.vertical) {
        auto& grid = line.addComponent<platform::GridLayoutGroup>();
        grid.cellSize = def.slotSize;
        grid.spacing = {0, 0};
        grid.constraint = platform::GridLayoutGroup::Constraint::FixedColumnCount;
        grid.constraintCount = 1;
        grid.childAlignment = platform::TextAnchor::MiddleCenter;
    } else {
        auto& row = line.addComponent<platform::HorizontalLayoutGroup>();
        row.spacing = def.spacing;
        row.childAlignment = platform::TextAnchor::MiddleCenter;
    }
    // Cleared so that entry i is slot i even if the caller's list already held something.
    outlines.clear();
    for (int i = 0; i < 5; ++i) {
        auto& s = slot(scene, line, {.name = "Slot" + std::to_string(i + 1), .size = def.slotSize});
        outlines.push_back(s.getComponent<platform::Image>());
    }
    if (badges) {
        auto& overlay = scene.create("HintBadges", &line);
        overlay.rect = platform::RectTransform::stretch();
        // Without this the layout would count the overlay as a sixth cell and push the slots out
        // of place.
        overlay.addComponent<platform::LayoutElement>().ignoreLayout = true;
        auto& follower = overlay.addComponent<HintBadgeFollower>();
        follower.line = &line;
        badges->clear();
        for (int i = 0; i < 5; ++i) {
            auto& badge = ui::image(scene, overlay,
                                    {.name = "Badge" + std::to_string(i + 1),
                                     .rect = ui::at(0, 0, HintBadgeFollower::size, HintBadgeFollower::size),
                                     .sprite = "badge" + std::to_string(i + 1)});
            badge.preserveAspect = true;
            // Only the picture is switched off; the badge's object stays active.
            badge.setEnabled(false);
            badges->push_back(&badge);
        }
        // This copies the list of pointers, so it has to come after the loop has filled it. Later
        // changes to the caller's list do not reach the follower.
        follower.badges = *badges;
    }
    return line;
}

TableLines tableLines(platform::Scene& scene, platform::GameObject& parent, const TableDef& def,
                      PowerUpBoard& board) {
    ui::image(scene, parent,
              {.name = "Table",
               .rect = ui::at(def.table.x, def.table.y, def.table.w, def.table.h),
               .sprite = "panel",
               .color = platform::Color::rgb(0x2F7D5B)});
    // The row's numbers belong together: five slots of 170 and four gaps of 24 make 946, and 487 +
    // 946 / 2 = 960 is the middle of a 1920 wide screen. A change to one needs the others changed
    // too.
    auto& row = targetSlots(scene, parent,
                            {.name = "CupsOnTheTableHorizontal", .rect = ui::at(487, def.rowY, 946, 170)},
                            board.horizontalCardSlots, &board.horizontalHintBadges);
    // The column's slots share its height with no spacing, so a column 850 high gets slots of 170.
    auto& column = targetSlots(scene, parent,
                               {.name = "CupsOnTheTableVertical",
                                .rect = ui::at(def.column.x, def.column.y, def.column.w, def.column.h),
                                .vertical = true,
                                .slotSize = {def.column.w, def.column.h / 5}},
                               board.verticalCardSlots, &board.verticalHintBadges);
    row.setActive(false);
    column.setActive(false);
    return {row, column};
}

Tray tray(platform::Scene& scene, platform::GameObject& parent, const TrayDef& def) {
    Tray out;
    auto& panel = ui::image(scene, parent,
                            {.name = "CupsInventory",
                             .rect = def.rect,
                             .sprite = "panelDark",
                             .color = platform::Color{1, 1, 1, 0.85f}});
    out.root = &panel.gameObject();
    auto& column = out.root->addComponent<platform::VerticalLayoutGroup>();
    column.spacing = def.spacing;
    column.childAlignment = platform::TextAnchor::MiddleCenter;
    for (int i = 0; i < 5; ++i) {
        // The cup is created as a child of its home, so home i and cup i match from the start in
        // both lists.
        auto& home = slot(scene, *out.root,
                          {.name = "Home" + std::to_string(i + 1), .size = def.slotSize, .home = true});
        out.homeSlots.push_back(&home);
        out.cups.push_back(&cup(scene, home, i));
    }
    return out;
}

platform::RectTransform stackedCardBeside(const platform::Rect& column, float x, float width) {
    // The art keeps a margin of 7 % of its short side around its five cells.
    float margin = 0.07f * width;
    // The card is taller than the column by one margin at each end. For a width of 200 the margin
    // is 14, so a column at y = 100 and 850 high gives a card at y = 86 and 878 high.
    return ui::at(x, column.y - margin, width, column.h + 2 * margin);
}

platform::GameObject& cardView(platform::Scene& scene, platform::GameObject& parent, const CardViewDef& def) {
    auto& picture = ui::image(scene, parent, {.name = def.name, .rect = pivotAtCentre(def.rect)});
    picture.preserveAspect = true;
    auto& object = picture.gameObject();
    auto& hider = object.addComponent<CardPairHider>();
    hider.table = def.table;
    auto& animator = object.addComponent<platform::Animator>();
    // Starts at 0.4 of full size and ends at exactly 1. The overshoot of easeOutBack takes it to
    // about 1.06 shortly after the middle.
    animator.addClip({.name = "CardAppear", .duration = 0.35f, .pose = [](platform::GameObject& o, float t) {
                          setScale(o, 0.4f + 0.6f * easeOutBack(t));
                      }});
    // The clip's function outlives this call, so it captures a Ref and asks it for the table on
    // each pose instead of keeping a reference to def.
    platform::Ref<platform::GameObject> table = def.table;
    animator.addClip(
        {.name = def.achievedClip,
         .duration = 1.0f,
         .pose =
             [table](platform::GameObject& o, float t) {
                 // A short swell, a hold, then the card shrinks away, and the table with its cups
                 // shrinks away beside it.
                 float s = t < 0.2f ? 1 + 0.75f * t : t < 0.5f ? 1.15f : 1.15f * (1 - (t - 0.5f) / 0.5f);
                 // The pieces meet without a jump: s reaches 1.15 at t = 0.2, holds it until 0.5,
                 // is 0.575 at 0.75 and 0 at 1. The table stays at 1 until 0.5 and is at 0.5 when
                 // t is 0.75, so both vanish together before hidePair runs.
                 setScale(o, std::max(s, 0.0f));
                 if (platform::GameObject* line = table.get())
                     setScale(*line, t < 0.5f ? 1.0f : std::max(1 - (t - 0.5f) / 0.5f, 0.0f));
             },
         .events = {{1.0f, "hidePair"}}});
    animator.setDefaultClip("CardAppear");
    object.setActive(false);
    return object;
}

platform::GameObject& powerUpBar(platform::Scene& scene, platform::GameObject& parent, PowerUpBar& bar,
                                 const PowerUpBarDef& def) {
    auto& root = scene.create("PowerUps", &parent);
    root.rect = def.rect;
    auto& column = root.addComponent<platform::VerticalLayoutGroup>();
    column.spacing = def.spacing;
    column.childAlignment = platform::TextAnchor::MiddleCenter;
    struct Entry {
        const char* name;
        const char* sprite;
        const char* operation;
        platform::Button** button;
        platform::Text** label;
        platform::Color labelColor; // white on blue and red, ink on gold and green
    };
    // Each entry points at the bar's own fields, which the loop below fills. The operations are
    // bound by name, and the auto-fill one is spelled differently from the other three.
    const Entry entries[] = {
        {"TimePowerUp", "buttonBlue", "timePowerUpButtonFun", &bar.timePowerUpButton, &bar.timePowerUpText,
         ui::palette::white},
        {"ZoomPowerUp", "buttonGold", "zoomPowerUpButtonFun", &bar.zoomPowerUpButton, &bar.zoomPowerUpText,
         ui::palette::goldInk},
        {"HintPowerUp", "button", "hintPowerUpButtonFun", &bar.hintPowerUpButton, &bar.hintPowerUpText,
         ui::palette::goldInk},
        {"AutoFillPowerUp", "buttonRed", "autoFillPowerUpTextFun", &bar.autoFillPowerUpButton,
         &bar.autoFillPowerUpText, ui::palette::white},
    };
    for (const Entry& e : entries) {
        // Compares the addresses of the fields, not the buttons in them. When the time button is
        // left out, the bar's time fields are not written here, and the layout closes up over
        // three buttons.
        if (!def.withTimeButton && e.button == &bar.timePowerUpButton)
            continue;
        auto& b = ui::button(scene, root,
                             {.name = e.name,
                              .rect = ui::at(0, 0, def.buttonSize.x, def.buttonSize.y),
                              .label = e.name,
                              .sprite = e.sprite,
                              .color = platform::colors::white,
                              .labelColor = e.labelColor,
                              .fontSize = 38});
        b.onClick.addCall(bar, e.operation);
        *e.button = &b;
        *e.label = b.gameObject().findChild("Text")->getComponent<platform::Text>();
    }
    return root;
}

// Keeps the order of the default deck. The sprite is looked up with the card's orientation, so
// picture and flag always agree.
std::vector<card> deck(int count) {
    std::vector<card> out;
    for (auto& [id, vertical] : platform::defaultDeck(count))
        out.push_back({id, platform::cardSprite(platform::sprites(), id, vertical), vertical});
    return out;
}

} // namespace zarvello::boardparts
