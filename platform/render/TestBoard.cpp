/*
 * Builds one fixed sample screen with tinted rectangles, sprites, partial fills, a tilted picture
 * and text. Positions are written in canvas pixels throughout, and image() and label() subtract
 * the parent's world rectangle, so a parent must be placed before its children are added. Creation
 * order matters too, because later siblings are drawn on top. Sprites are fetched by name from
 * sprites() during the build, so art and flags have to be registered there beforehand.
 */
#include "platform/render/TestBoard.h"

#include "platform/engine/Scene.h"
#include "platform/render/ArtCatalog.h"
#include "platform/render/CardArt.h"
#include "platform/render/DrawList.h"
#include "platform/render/Flags.h"
#include "platform/render/Palette.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace platform {

namespace {

// Returns the new object so that callers can hang children on it or adjust its rectangle. An empty
// sprite name leaves the image with just its colour, as for the background and the top bar.
GameObject& image(GameObject& parent, const std::string& name, const std::string& sprite, Rect r,
                  Color color = colors::white) {
    GameObject& o = parent.addChild(name);
    // Canvas coordinates in, parent-relative out; centre pivot, so rotation and scale act about the middle.
    Rect p = parent.worldRect();
    // The position given is that of the pivot, hence the added half size. Slot 0 at (300, 250),
    // 150 by 200, inside the table at (140, 168) gets 235, 182.
    o.rect = RectTransform::fixed(r.x - p.x + r.w / 2, r.y - p.y + r.h / 2, r.w, r.h, {0, 0}, {0.5f, 0.5f});
    auto& img = o.addComponent<Image>();
    if (!sprite.empty())
        img.sprite = sprites().get(sprite);
    img.color = color;
    return o;
}

Text& label(GameObject& parent, const std::string& name, const std::string& value, Rect r, int size,
            Color color = colors::white, TextAnchor alignment = TextAnchor::MiddleLeft) {
    GameObject& o = parent.addChild(name);
    Rect p = parent.worldRect();
    // Unlike in image(), no half size is added: the position is the corner of `r`, and the anchor
    // and pivot stay at the defaults of fixed().
    o.rect = RectTransform::fixed(r.x - p.x, r.y - p.y, r.w, r.h);
    auto& text = o.addComponent<Text>();
    text.text = value;
    text.fontSize = size;
    text.color = color;
    text.alignment = alignment;
    return text;
}

// `o` must already have an Image, as objects made by image() do; the pointer is used without a
// check.
Image& filled(GameObject& o, Image::FillMethod method, float amount, int origin = 0) {
    auto* img = o.getComponent<Image>();
    img->type = Image::Type::Filled;
    img->fillMethod = method;
    img->fillOrigin = origin;
    img->setFillAmount(amount);
    return *img;
}

void topBar(GameObject& root) {
    GameObject& bar = image(root, "TopBar", "", {0, 0, 1920, 132}, palette::color(palette::night, 0.55f));
    image(bar, "AvatarRing", "circle", {28, 14, 112, 112}, palette::color(palette::gold));
    image(bar, "Avatar", playerAvatarName(2), {36, 22, 96, 96});
    label(bar, "Name", "Player", {156, 22, 300, 50}, 40);
    label(bar, "Level", "Level 12", {156, 70, 300, 40}, 30, palette::color(0xC9D3FF));
    image(bar, "Coin", "coin", {520, 30, 72, 72});
    label(bar, "Coins", "1,250", {604, 30, 200, 72}, 44);
    image(bar, "Gem", "gem", {800, 30, 72, 72});
    label(bar, "Gems", "48", {884, 30, 120, 72}, 44);
    for (int i = 0; i < 3; ++i)
        image(bar, "Star" + std::to_string(i), i < 2 ? "star" : "starEmpty", {1040.0f + i * 92, 22, 88, 88});
    // The three codes take different routes: an upper-case code folded to "fr", a region the
    // package stores under its own file name, and a flag drawn in code.
    const char* codes[3] = {"FR", "gb-sct", "kosovo"};
    for (int i = 0; i < 3; ++i) {
        // The white edge reaches 4 pixels past the flag on each side (136 by 102 around 128 by 94)
        // and is added first so that it lies behind.
        image(bar, std::string("FlagEdge") + codes[i], "", {1400.0f + i * 170 - 4, 22, 136, 102},
              colors::white);
        image(bar, std::string("Flag") + codes[i], flagSpriteName(codes[i]),
              {1400.0f + i * 170, 26, 128, 94});
    }
}

void table(GameObject& root) {
    GameObject& felt = image(root, "Table", "panel", {140, 168, 1640, 350}, palette::color(palette::felt));
    label(felt, "Hint", "Put the cups in the card's order", {180, 182, 900, 56}, 36, colors::white);
    const char* cups[5] = {"cup3", "cup1", "cup5", "cup2", "cup4"};
    for (int i = 0; i < 5; ++i) {
        Rect slot{300.0f + i * 270, 250, 150, 200};
        image(felt, "Slot" + std::to_string(i), "slot", slot);
        if (i == 2)
            continue; // its cup is held above it
        // The cup is 24 pixels smaller than its slot both ways: 12 free on the left and right, 14
        // above and 10 below.
        image(felt, "Cup" + std::to_string(i), cups[i], {slot.x + 12, slot.y + 14, 126, 176});
    }
    // A lifted cup, as while dragging: larger and tilted.
    GameObject& held = image(felt, "HeldCup", "cup5", {860, 222, 110, 154});
    held.rect.rotation = 14;
    held.rect.scale = {1.1f, 1.1f};
    // The timer is a stack of discs with a shared centre, 110, 94 and 62 pixels wide. The face
    // hides the middle of the gold fill, leaving a ring 16 pixels wide, so these must be added
    // from largest to smallest, with the number last.
    image(felt, "Timer", "circle", {1640, 200, 110, 110}, palette::color(palette::night, 0.75f));
    auto& gauge =
        filled(image(felt, "TimerFill", "circle", {1648, 208, 94, 94}, palette::color(palette::gold)),
               Image::FillMethod::Radial360, 0.7f, 2);
    gauge.fillClockwise = true;
    image(felt, "TimerFace", "circle", {1664, 224, 62, 62}, palette::color(palette::night));
    label(felt, "TimerText", "21", {1640, 200, 110, 110}, 40, colors::white, TextAnchor::MiddleCenter);
}

void cards(GameObject& root) {
    auto deck = defaultDeck(20);
    std::string horizontal, vertical;
    // Keeps the first id of each orientation in deck order; an orientation that the deck lacks
    // leaves its string empty.
    for (auto& [id, isVertical] : deck) {
        std::string& slot = isVertical ? vertical : horizontal;
        if (slot.empty())
            slot = id;
    }
    image(root, "CardH", cardSpriteName(horizontal, false), {160, 650, cardLongSide, cardShortSide});
    GameObject& second =
        image(root, "CardH2", cardSpriteName(deck[2].first, false), {160, 800, cardLongSide, cardShortSide});
    // Placed from the card's right edge, so it follows a change of cardLongSide. At 80 wide and
    // starting 70 before the edge, it sticks out 10 pixels to the right, and also 10 above the
    // card.
    image(second, "LockIcon", "lock", {160 + cardLongSide - 70, 790, 80, 90});
    image(root, "CardV", cardSpriteName(vertical, true), {620, 640, cardShortSide, cardLongSide});
    label(root, "CardHId", "id " + horizontal, {160, 764, 400, 34}, 26, palette::color(0xC9D3FF));
    label(root, "CardVId", "id " + vertical, {760, 1000, 300, 34}, 26, palette::color(0xC9D3FF));
}

void panels(GameObject& root) {
    GameObject& panel = image(root, "InfoPanel", "panel", {900, 630, 820, 300});
    label(panel, "Title", "Level 12", {940, 650, 740, 70}, 54, palette::color(palette::ink),
          TextAnchor::MiddleCenter);
    auto& body = label(panel, "Body",
                       "Match the cups to the card before the time runs out. Three stars for a fast round!",
                       {950, 720, 720, 110}, 34, palette::color(palette::ink), TextAnchor::UpperCenter);
    body.wrap = true;
    image(panel, "BarBack", "progressBarBack", {960, 850, 700, 52});
    // Same rectangle as the bar behind it: 0.65 of 700 fills 455 pixels and leaves 245 of the back
    // showing. The percentage in the label is separate text and has to be changed along with this
    // amount.
    filled(image(panel, "BarFill", "progressBar", {960, 850, 700, 52}), Image::FillMethod::Horizontal, 0.65f);
    label(panel, "BarText", "LOADING...65%", {960, 850, 700, 52}, 30, colors::white,
          TextAnchor::MiddleCenter);
    GameObject& button = image(root, "PlayButton", "button", {1380, 950, 340, 112});
    // The label is 8 pixels shorter than the button, which centres the text 4 pixels above the
    // button's middle.
    label(button, "Label", "PLAY", {1380, 950, 340, 104}, 52, colors::white, TextAnchor::MiddleCenter);
    GameObject& bubble = image(root, "Bubble", "bubble", {1040, 940, 230, 130});
    image(bubble, "Emote", emoteName(1), {1110, 948, 88, 88});
}

} // namespace

void buildTestBoard(Scene& scene) {
    GameObject& root = scene.create("Board");
    // The background covers the whole canvas, so it must be the first child or it would hide the
    // sections added before it.
    image(root, "Background", "", referenceCanvas, palette::color(palette::sky));
    topBar(root);
    table(root);
    cards(root);
    panels(root);
}

} // namespace platform
