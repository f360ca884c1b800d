// Index: helpers · cups · cards · slot, star, coin, gem, lock · stretchable (buttons, panels,
// bars, bubble) · flags · faces, animals, emotes (fallbacks when the emoji font is missing) ·
// dispatch.
#include "platform/render/ArtSvg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/render/CardArt.h"
#include "platform/render/Palette.h"

namespace platform {

namespace {

// ---- helpers ----------------------------------------------------------------------------------

std::string num(double v) {
    // Two decimals keep the markup short, and trailing zeros go too: 12.50 becomes 12.5 and 100.00
    // becomes 100. The first loop cannot eat the zeros of 100, because it stops at the decimal
    // point, which the second test then removes.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
    std::string s = buffer;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

// Eight bytes hold the hash, six digits and the terminator exactly. The mask keeps a value with
// higher bits set from needing more digits than that.
std::string hex(std::uint32_t rgb) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%06X", rgb & 0xffffffu);
    return buffer;
}

// The viewBox equals the pixel size, so one unit in the body is one pixel. Drawings in design
// units have to go through fitted() instead.
std::string document(int width, int height, const std::string& body) {
    return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(width) + "' height='" +
           std::to_string(height) + "' viewBox='0 0 " + std::to_string(width) + " " + std::to_string(height) +
           "'>" + body + "</svg>";
}

// Places a design of boxWidth×boxHeight units centred into the pixel size, keeping its aspect.
std::string fitted(int width, int height, float boxWidth, float boxHeight, const std::string& body) {
    // The smaller ratio wins, so the design fits both ways and the spare room is split evenly. A
    // 120×160 design in 240×160 pixels gets scale min(2, 1) = 1 and moves right by (240 - 120) / 2
    // = 60.
    double s = std::min(width / boxWidth, height / boxHeight);
    double x = (width - boxWidth * s) / 2, y = (height - boxHeight * s) / 2;
    return document(width, height,
                    "<g transform='translate(" + num(x) + "," + num(y) + ") scale(" + num(s) + ")'>" + body +
                        "</g>");
}

// The id must be unique in the finished document, since shapes refer to it as url(#id). Offsets
// are percentages of the shape being filled, not of the picture, so the same stops suit any size;
// vertical runs from top to bottom, otherwise from left to right.
std::string linear(const std::string& id, bool vertical,
                   std::initializer_list<std::pair<int, std::uint32_t>> stops) {
    std::string s = "<linearGradient id='" + id + "' x1='0%' y1='0%' x2='" + (vertical ? "0%" : "100%") +
                    "' y2='" + (vertical ? "100%" : "0%") + "'>";
    for (auto& [offset, color] : stops)
        s += "<stop offset='" + std::to_string(offset) + "%' stop-color='" + hex(color) + "'/>";
    return s + "</linearGradient>";
}

// The attributes go into the tag as they are, so callers pass complete, quoted pairs. The space
// after the last point is harmless in a points list.
std::string polygon(const std::vector<Vec2>& points, const std::string& attributes) {
    std::string s = "<polygon points='";
    for (auto& p : points)
        s += num(p.x) + "," + num(p.y) + " ";
    return s + "' " + attributes + "/>";
}

// Walks round the centre in steps of half a tip, even steps on the outer radius and odd ones on
// the inner. As y grows downwards, a turn of -90 puts the first tip at the top. Five tips give ten
// points 36 degrees apart; equal radii give a regular polygon with twice as many corners as tips.
std::vector<Vec2> starPoints(float cx, float cy, float outer, float inner, int tips, float turn = -90) {
    std::vector<Vec2> points;
    for (int i = 0; i < tips * 2; ++i) {
        float r = i % 2 ? inner : outer;
        float a = (turn + i * 180.0f / tips) * 3.14159265f / 180.0f;
        points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return points;
}

// One radius serves both axes, so corners are circular; 0 gives square ones.
std::string roundRect(double x, double y, double w, double h, double r, const std::string& attributes) {
    return "<rect x='" + num(x) + "' y='" + num(y) + "' width='" + num(w) + "' height='" + num(h) + "' rx='" +
           num(r) + "' ry='" + num(r) + "' " + attributes + "/>";
}

std::string circle(double cx, double cy, double r, const std::string& attributes) {
    return "<circle cx='" + num(cx) + "' cy='" + num(cy) + "' r='" + num(r) + "' " + attributes + "/>";
}

// A ring of eight dots fading round the turn: spun, it reads as a loading indicator.
std::string spinner() {
    // Dot 0 sits at the top and the others follow clockwise, growing from radius 7 to 11.2 and
    // from opacity 0.2 to 0.9. The largest reaches 38 + 11.2 = 49.2 from the centre, so the ring
    // stays inside its 100-unit box at any angle.
    std::string s;
    for (int i = 0; i < 8; ++i) {
        double a = i * 3.14159265358979 / 4;
        s += circle(50 + 38 * std::sin(a), 50 - 38 * std::cos(a), 7 + i * 0.6,
                    "fill='#FFFFFF' fill-opacity='" + num(0.2 + i * 0.1) + "'");
    }
    return s;
}

// ---- cups -------------------------------------------------------------------------------------

// Digits as strokes in a 10×14 box, so the number reads without a font.
const char* digitPath(int digit) {
    // Every value other than 1 to 4 yields the five, so the caller has to keep the digit in range.
    switch (digit) {
    case 1:
        return "M3,3.5 L5.6,1.5 L5.6,12.5 M3,12.5 L8,12.5";
    case 2:
        return "M2,4 C2,0.5 8.2,0.5 8.2,4 C8.2,6.5 4,8.5 2,12.5 L8.4,12.5";
    case 3:
        return "M2,1.5 L8,1.5 L4.6,5.8 C8.6,5.6 9,8.2 8.6,9.8 C7.8,13.2 3,13.4 1.8,10.8";
    case 4:
        return "M6.6,12.5 L6.6,1.5 L1.6,9.2 L8.8,9.2";
    default:
        return "M8.2,1.5 L3,1.5 L2.4,6.6 C4.6,5.2 8.6,5.6 8.6,9 C8.6,13.2 3.4,13.4 1.8,11.2";
    }
}

// The badge shape differs per cup (circle, square, triangle, diamond, hexagon) and carries the
// cup's number; below it sit as many pips as the number. Shape, number and pips tell the cups apart
// without colour.
std::string cupBadge(int cup, std::uint32_t ink) {
    // Centre of the badge within the cup's design box. hintBadge() undoes exactly this offset, so
    // the two must change together.
    const float cx = 50, cy = 70;
    const std::string fill = "fill='#FFFFFF' stroke='" + hex(ink) + "' stroke-width='2.5'";
    std::string shape;
    switch (cup) {
    case 1:
        shape = circle(cx, cy, 20, fill);
        break;
    case 2:
        shape = roundRect(cx - 18, cy - 18, 36, 36, 5, fill);
        break;
    case 3:
        shape = polygon({{cx, cy - 27}, {cx + 25, cy + 18}, {cx - 25, cy + 18}},
                        fill + " stroke-linejoin='round'");
        break;
    case 4:
        shape = polygon({{cx, cy - 25}, {cx + 24, cy}, {cx, cy + 25}, {cx - 24, cy}},
                        fill + " stroke-linejoin='round'");
        break;
    // Equal inner and outer radii turn a three-tipped star into the hexagon.
    default:
        shape = polygon(starPoints(cx, cy, 22, 22, 3, -90), fill + " stroke-linejoin='round'");
        break;
    }
    // A digit box is 14 units high. At scale 1.4 it covers 19.6, so starting 9.8 above the centre
    // puts it in the middle. In the triangle the digit is smaller and starts at 66, ending at
    // 83.5, where the shape is wide enough and its base at 88 is still clear.
    float digitY = cup == 3 ? cy - 4 : cy - 9.8f;
    float digitScale = cup == 3 ? 1.25f : 1.4f;
    std::string digit = "<path transform='translate(" + num(cx - 5 * digitScale) + "," + num(digitY) +
                        ") scale(" + num(digitScale) + ")' d='" + digitPath(cup) + "' fill='none' stroke='" +
                        hex(ink) + "' stroke-width='2.1' stroke-linecap='round' stroke-linejoin='round'/>";
    std::string pips;
    // Subtracting half of (cup - 1) centres the row on x = 50 for odd and even counts: two pips
    // land at 44.75 and 55.25, three at 39.5, 50 and 60.5.
    for (int i = 0; i < cup; ++i)
        pips += circle(50 + (i - (cup - 1) / 2.0) * 10.5, 104, 3.6, "fill='#FFFFFF' fill-opacity='0.85'");
    return shape + digit + pips;
}

// One cup in its 100×140 design box. Gradient ids carry the cup number: a card holds each cup once.
std::string cupBody(int cup) {
    // Palette arrays start at 0 and cups at 1. The clamp protects only these lookups; the gradient
    // id and the badge use the number as given.
    int i = std::clamp(cup, 1, 5) - 1;
    std::uint32_t base = palette::cupColors[i], dark = palette::cupDark[i], light = palette::cupLight[i];
    std::string id = "cupBody" + std::to_string(cup);
    std::string s =
        "<defs>" + linear(id, false, {{0, light}, {28, base}, {72, base}, {100, dark}}) + "</defs>";
    // Later shapes cover earlier ones, so the order runs from back to front: ground shadow,
    // handle, body, highlight, rim and then the badge.
    s += "<ellipse cx='50' cy='132' rx='36' ry='6' fill='#000000' fill-opacity='0.28'/>";
    // The handle is two strokes, a wide dark one and a narrower one in the base colour on top,
    // which leaves a dark outline on both sides. Both come before the body, which hides their
    // ends.
    s += "<path d='M79,48 C99,46 99,94 76,96' fill='none' stroke='" + hex(dark) +
         "' stroke-width='10' stroke-linecap='round'/>";
    s += "<path d='M79,48 C95,47 95,93 76,95' fill='none' stroke='" + hex(base) +
         "' stroke-width='5' stroke-linecap='round'/>";
    // The outline is stroked in the dark shade while the fill runs light, base, dark from left to
    // right, with the flat middle from 28% to 72% behind the badge.
    s += "<path d='M13,28 L87,28 L79,121 Q78,129 70,129 L30,129 Q22,129 21,121 Z' fill='url(#" + id +
         ")' stroke='" + hex(dark) + "' stroke-width='2.5' stroke-linejoin='round'/>";
    s += "<path d='M20,36 L25,118' stroke='#FFFFFF' stroke-opacity='0.35' stroke-width='5' "
         "stroke-linecap='round'/>";
    s += "<ellipse cx='50' cy='28' rx='37' ry='8.5' fill='" + hex(dark) + "' stroke='" + hex(light) +
         "' stroke-width='3'/>";
    // Cups 4 and 5 use fixed inks in place of their dark shade. hintBadge() repeats this choice,
    // so change both to keep a cup and its hint alike.
    std::uint32_t ink = cup == 4 ? 0x8A6500 : (cup == 5 ? 0x111114 : dark);
    return s + cupBadge(cup, ink);
}

// A cup's badge on a disc of the cup's colour, for the hint: the slot shows the shape, number and
// pips of the cup it wants, so the hint does not rest on colour alone.
std::string hintBadge(int cup) {
    // Same index rule as in cupBody(). No gradient is defined here, so the disc needs no id of its
    // own.
    int i = std::clamp(cup, 1, 5) - 1;
    std::uint32_t ink = cup == 4 ? 0x8A6500 : (cup == 5 ? 0x111114 : palette::cupDark[i]);
    // The shadow is the same disc two units lower, so only a thin crescent shows below. It ends at
    // 52 + 46 = 98, just inside the 100-unit box.
    std::string s = circle(50, 52, 46, "fill='#000000' fill-opacity='0.3'");
    s += circle(50, 50, 46, "fill='" + hex(palette::cupColors[i]) + "' stroke='#FFFFFF' stroke-width='4'");
    // The badge (drawn about (50, 70) on the cup) larger and a little above the middle, so that its
    // pips fit on the disc below it.
    return s + "<g transform='translate(50,39) scale(1.1) translate(-50,-70)'>" + cupBadge(cup, ink) + "</g>";
}

// ---- cards ------------------------------------------------------------------------------------

std::string card(const std::string& id, bool vertical, int width, int height, float ppr) {
    // Expects an id already split off by parseCardSpriteName(), since five characters are read as
    // digits below. The work is done in pixels rather than through fitted(), so the face fills the
    // whole size whatever its aspect. Lengths follow ppr within limits: the radius stops at a
    // quarter of either side and the border never drops under 2 pixels. At ppr 0.25 they are 3.5
    // and 2.
    double r = std::min({14.0 * ppr, width / 4.0, height / 4.0});
    double edge = std::max(2.0, 4.0 * ppr);
    std::string s = "<defs>" + linear("cardFace", true, {{0, 0xFFFDF6}, {100, 0xF1E4C8}}) + "</defs>";
    // A stroke straddles its path, so the rectangle is inset by half the border; its outer side
    // then meets the picture's edge and nothing is cut off.
    s += roundRect(edge / 2, edge / 2, width - edge, height - edge, r,
                   "fill='url(#cardFace)' stroke='" + hex(palette::panelEdge) + "' stroke-width='" +
                       num(edge) + "'");
    for (int k = 0; k < 5; ++k) {
        // The box keeps the cup's aspect, so its width alone gives the scale for both directions.
        Rect box = cardCupBox(k, vertical, static_cast<float>(width), static_cast<float>(height));
        int cup = id[static_cast<std::size_t>(k)] - '0';
        s += "<g transform='translate(" + num(box.x) + "," + num(box.y) + ") scale(" +
             num(box.w / cupBoxWidth) + ")'>" + cupBody(cup) + "</g>";
    }
    return document(width, height, s);
}

// ---- slot, star, coin, gem, lock --------------------------------------------------------------

std::string slot() {
    // The ellipse near the bottom marks the ground the cup would stand on. With half its stroke
    // the outline reaches from 3.5 to 116.5 across the 120-unit box.
    return roundRect(
               6, 6, 108, 148, 18,
               "fill='#000000' fill-opacity='0.22' stroke='#FFFFFF' stroke-opacity='0.7' stroke-width='5' "
               "stroke-dasharray='14 9'") +
           "<ellipse cx='60' cy='128' rx='38' ry='9' fill='#000000' fill-opacity='0.25'/>";
}

// The centre is at 54, not 50, because a five-pointed star reaches further up than down: its tip
// is at 54 - 46 = 8 and its feet at about 54 + 46 × 0.81 = 91. Both variants share the points, so
// a star can be swapped for an empty one without shifting.
std::string star(bool filled) {
    auto points = starPoints(50, 54, 46, 20, 5);
    if (!filled)
        return polygon(points, "fill='#000000' fill-opacity='0.28' stroke='#FFFFFF' stroke-opacity='0.65' "
                               "stroke-width='5' stroke-linejoin='round'");
    // The last polygon is a small four-tipped glint up and to the left of the centre; it must
    // follow the fill to be seen.
    return "<defs>" + linear("starFill", true, {{0, 0xFFF09A}, {55, palette::gold}, {100, 0xF0A020}}) +
           "</defs>" +
           polygon(points, "fill='url(#starFill)' stroke='" + hex(palette::goldDark) +
                               "' stroke-width='5' stroke-linejoin='round'") +
           polygon(starPoints(44, 44, 12, 5, 4, -90), "fill='#FFFFFF' fill-opacity='0.7'");
}

std::string coin() {
    // The plain disc four units below the face shows as the coin's thickness. The face, inner
    // ring, star and arc of light then go on top in that order.
    return "<defs>" + linear("coinFill", true, {{0, 0xFFE680}, {100, 0xF2A922}}) + "</defs>" +
           circle(50, 53, 44, "fill='" + hex(palette::goldDark) + "'") +
           circle(50, 49, 44,
                  "fill='url(#coinFill)' stroke='" + hex(palette::goldDark) + "' stroke-width='3'") +
           circle(50, 49, 33,
                  "fill='none' stroke='" + hex(palette::goldDark) +
                      "' stroke-opacity='0.6' stroke-width='3'") +
           polygon(starPoints(50, 51, 20, 9, 5),
                   "fill='" + hex(palette::goldDark) + "' fill-opacity='0.75'") +
           "<path d='M22,34 A32,32 0 0 1 48,17' fill='none' stroke='#FFFFFF' stroke-opacity='0.7' "
           "stroke-width='5' "
           "stroke-linecap='round'/>";
}

std::string gem() {
    std::string s;
    // The full silhouette goes down first. The facets above it share their edges, so the dark base
    // is what shows through the soft seams between them.
    s += polygon({{20, 36}, {36, 14}, {64, 14}, {80, 36}, {50, 90}}, "fill='" + hex(palette::gemDark) + "'");
    s += polygon({{20, 36}, {80, 36}, {50, 90}}, "fill='" + hex(palette::gem) + "'");
    s += polygon({{36, 14}, {50, 36}, {64, 14}}, "fill='#A8F2FA'");
    s += polygon({{20, 36}, {36, 14}, {50, 36}}, "fill='#6FE3F0'");
    s += polygon({{50, 36}, {64, 14}, {80, 36}}, "fill='#2BB5D6'");
    // Partly transparent, so the left side of the lower facet is lightened rather than replaced.
    s += polygon({{34, 36}, {50, 90}, {20, 36}}, "fill='#7FE7F3' fill-opacity='0.8'");
    // The outline follows the facets; drawn earlier, they would cover its inner half.
    s += polygon({{20, 36}, {36, 14}, {64, 14}, {80, 36}, {50, 90}},
                 "fill='none' stroke='#0E5C80' stroke-width='3' stroke-linejoin='round'");
    return s;
}

std::string lock() {
    // The shackle ends at y = 52 while the body starts at 48, so the body, painted later, hides
    // the joint. The design is 112 units high, which artSvg() must pass to fitted().
    return "<path d='M28,52 L28,36 C28,8 72,8 72,36 L72,52' fill='none' stroke='#8C93A3' stroke-width='11' "
           "stroke-linecap='round'/>" +
           std::string("<defs>") + linear("lockBody", true, {{0, palette::gold}, {100, palette::goldDark}}) +
           "</defs>" +
           roundRect(14, 48, 72, 58, 12, "fill='url(#lockBody)' stroke='#8A5A00' stroke-width='3'") +
           circle(50, 72, 8, "fill='#5A3A00'") + roundRect(46.5, 74, 7, 18, 3, "fill='#5A3A00'");
}

// ---- stretchable ------------------------------------------------------------------------------

double buttonRadius(int h, float ppr) {
    // Shared with artStretch(), so the columns it keeps fixed match the corner really drawn. At
    // ppr 1 a height of 112 gives 30, while a height of 40 is held to 19, one pixel less than a
    // half circle.
    return std::min(h / 2.0 - 1, 30.0 * ppr);
}

// Two plates of equal size, the dark one shifted down, make the raised look. With height 112 and
// ppr 1 the depth is 8: the face covers 1 to 104 and the dark plate 8 to 111, so a lip of 7 pixels
// shows.
std::string button(int w, int h, float ppr, std::uint32_t base, std::uint32_t dark) {
    double depth = std::max(2.0, 8.0 * ppr);
    double r = buttonRadius(h, ppr);
    std::string light = hex(base);
    std::string s = "<defs>" +
                    linear("buttonFace", true, {{0, std::uint32_t(0xFFFFFF)}, {18, base}, {100, base}}) +
                    "</defs>";
    s += roundRect(1, depth, w - 2, h - depth - 1, r, "fill='" + hex(dark) + "'");
    s += roundRect(1, 1, w - 2, h - depth - 1, r, "fill='" + light + "'");
    // White fades into the base colour within the top 18%. At 45% opacity over the flat face this
    // only brightens the upper rim.
    s += roundRect(1, 1, w - 2, h - depth - 1, r, "fill='url(#buttonFace)' fill-opacity='0.45'");
    // The gloss strip is inset by 0.6 of the radius at each end, and its own radius is half its
    // height, so the ends are fully round.
    s += roundRect(r * 0.6, 1 + (h - depth) * 0.12, w - r * 1.2, (h - depth) * 0.22, (h - depth) * 0.11,
                   "fill='#FFFFFF' fill-opacity='0.35'");
    return document(w, h, s);
}

// Code below unpacks these fields by position, so reordering them would silently swap the values.
struct PanelMetrics {
    double radius, edge, drop; // corner radius, outline width, shadow offset below
};

// Used by panel() and artStretch(), which have to agree on where the corners end. An 800×560 panel
// at ppr 1 gets 32, 6 and 4; on small panels the radius stays a pixel short of half the shorter
// side.
PanelMetrics panelMetrics(int w, int h, float ppr) {
    return {std::min({32.0 * ppr, w / 2.0 - 1, h / 2.0 - 1}), std::max(2.0, 6.0 * ppr), 4.0 * ppr};
}

std::string panel(int w, int h, float ppr, bool dark) {
    auto [r, edge, drop] = panelMetrics(w, h, ppr);
    std::uint32_t fill = dark ? 0x26305C : palette::panel;
    std::uint32_t stroke = dark ? 0x5A6BC0 : palette::panelEdge;
    std::string s;
    // The shadow goes first, moved down by the drop. Both heights are shortened by that drop,
    // which is what leaves room for the shadow at the bottom.
    s += roundRect(edge / 2, edge / 2 + drop, w - edge, h - edge - drop, r,
                   "fill='#000000' fill-opacity='0.25'");
    s += roundRect(edge / 2, edge / 2, w - edge, h - edge - drop, r,
                   "fill='" + hex(fill) + "' stroke='" + hex(stroke) + "' stroke-width='" + num(edge) + "'");
    return document(w, h, s);
}

// The back is the empty track and ignores gold; otherwise the result is the fill. The fill is
// inset by 3 pixels on each side so that the track stays visible round it when the two are stacked
// at one size.
std::string progressBar(int w, int h, bool back, bool gold = false) {
    double r = h / 2.0;
    if (back)
        return document(w, h,
                        roundRect(0.5, 0.5, w - 1, h - 1, r - 0.5,
                                  "fill='#10152E' fill-opacity='0.75' stroke='#FFFFFF' stroke-opacity='0.35' "
                                  "stroke-width='2'"));
    std::string s =
        "<defs>" +
        (gold ? linear("barFill", true, {{0, 0xFFE9A0}, {50, palette::gold}, {100, palette::goldDark}})
              : linear("barFill", true,
                       {{0, 0xB6F27C}, {50, palette::primary}, {100, palette::primaryDark}})) +
        "</defs>";
    // Insetting the radius by the same 3 pixels keeps the ends fully round: a height of 48 gives a
    // bar 42 high with radius 21.
    s += roundRect(3, 3, w - 6, h - 6, r - 3, "fill='url(#barFill)'");
    // The gloss runs only between the round ends. A bar narrower than it is high has no such
    // stretch, so the width is held at 0.
    s += roundRect(r, h * 0.2, std::max(0.0, w - 2 * r), h * 0.18, h * 0.09,
                   "fill='#FFFFFF' fill-opacity='0.45'");
    return document(w, h, s);
}

std::string bubble(int w, int h, float ppr) {
    // The tail takes its height out of the picture, and the body gets the rest. At 320×160 and ppr
    // 1 it is min(40, 34) = 34, so the body ends at 126, with radius 26 and edge 4.
    double tail = std::min(h * 0.25, 34.0 * ppr);
    double r = std::min({26.0 * ppr, w / 2.0 - 2, (h - tail) / 2.0 - 2});
    double edge = std::max(2.0, 4.0 * ppr);
    double bottom = h - tail;
    std::string stroke = "stroke='#3A2E2A' stroke-opacity='0.35' stroke-width='" + num(edge) + "'";
    std::string s = roundRect(edge, edge, w - 2 * edge, bottom - edge, r, "fill='#FFFFFF' " + stroke);
    // The tail's top corners lie edge + 1 above the bottom of the body, so the shapes overlap and
    // no gap can open between them. Its x positions are fractions of the width, so it stays near
    // the left and widens with the bubble.
    s += polygon({{static_cast<float>(w * 0.18), static_cast<float>(bottom - edge - 1)},
                  {static_cast<float>(w * 0.14), static_cast<float>(h - edge)},
                  {static_cast<float>(w * 0.34), static_cast<float>(bottom - edge - 1)}},
                 "fill='#FFFFFF' " + stroke + " stroke-linejoin='round'");
    // Covers the tail's top edge so the tail joins the body.
    s += roundRect(w * 0.17, bottom - edge * 2.5, w * 0.16, edge * 2.2, 0, "fill='#FFFFFF'");
    return document(w, h, s);
}

// ---- flags (the regions the package lacks), 128×96 design ---------------------------------------

std::string flagEngland() {
    // Both bars are centred on (64, 48), the middle of the design: 54 to 74 across and 38 to 58
    // down.
    return "<rect width='128' height='96' fill='#FFFFFF'/><rect x='54' width='20' height='96' "
           "fill='#CE1124'/>"
           "<rect y='38' width='128' height='20' fill='#CE1124'/>";
}

std::string flagNorthernIreland() {
    std::string s =
        "<rect width='128' height='96' fill='#FFFFFF'/><rect x='56' width='16' height='96' fill='#CC0000'/>"
        "<rect y='40' width='128' height='16' fill='#CC0000'/>";
    // The star has to follow the cross and come before the red shape, since it is the white ground
    // between the two.
    s += polygon(starPoints(64, 50, 22, 13, 6), "fill='#FFFFFF' stroke='#CC0000' stroke-width='1.5'");
    s += "<path d='M58,58 L58,47 Q58,44 60,44 L60,50 L60,41 Q61,39 62.5,41 L62.5,49 L62.5,39.5 Q64,37.5 "
         "65.5,39.5 "
         "L65.5,49 L65.5,41 Q67,39 68.5,41 L68.5,52 L71,48 Q73,47 72.5,50 L68,58 Z' fill='#CC0000'/>";
    s += "<path d='M56,26 L58,16 L62,22 L64,14 L66,22 L70,16 L72,26 Z' fill='#F4C400' stroke='#B38B00' "
         "stroke-width='1'/>";
    return s;
}

std::string flagKosovo() {
    std::string s = "<rect width='128' height='96' fill='#244AA5'/>";
    s += "<path d='M48,40 L56,34 L66,36 L74,32 L82,38 L80,46 L84,54 L78,64 L70,70 L62,68 L54,72 L50,64 "
         "L44,58 L46,48 Z' "
         "fill='#D0A650'/>";
    // The angles run from -150 to -30 in steps of 24, an arc symmetrical about straight up. Its
    // centre is (64, 56) because 6 is added to 50, so the outer stars sit at about (29, 36) and
    // (99, 36).
    for (int i = 0; i < 6; ++i) {
        float a = (-150 + i * 24) * 3.14159265f / 180.0f;
        s += polygon(starPoints(64 + 40 * std::cos(a), 50 + 40 * std::sin(a) + 6, 5.5f, 2.3f, 5),
                     "fill='#FFFFFF'");
    }
    return s;
}

// ---- faces, animals, emotes (fallbacks when the emoji font is missing), 128×128 design -----------

constexpr std::uint32_t skins[5] = {0xF7DCC6, 0xEBBE99, 0xC98F5F, 0x9A6238, 0x5E3B22};
// The sizes of these tables are repeated as plain numbers in the modulo steps of face() and
// animal(); adding a colour means changing those as well.
constexpr std::uint32_t hairs[5] = {0x2B1B12, 0x7A4521, 0xE0B860, 0xB8462A, 0xE6E6E6};
constexpr std::uint32_t backdrops[7] = {0x9AD0F5, 0xF7B2C4, 0xB9E4A7, 0xFFD98A, 0xC8B6F2, 0xFFB38A, 0x9FE0D8};

// Positions are fixed to the head drawn by face(), whose centre line is x = 64. It is added last
// there so that hair or a beard cannot cover the features.
std::string eyesAndSmile(std::uint32_t skin) {
    std::string s = circle(50, 62, 5, "fill='#2A1C16'") + circle(78, 62, 5, "fill='#2A1C16'");
    s += circle(51.5, 60.5, 1.6, "fill='#FFFFFF'") + circle(79.5, 60.5, 1.6, "fill='#FFFFFF'");
    s += "<path d='M52,80 Q64,91 76,80' fill='none' stroke='#7A3A2A' stroke-width='4' "
         "stroke-linecap='round'/>";
    s += circle(44, 74, 5, "fill='#FF7A7A' fill-opacity='0.35'") +
         circle(84, 74, 5, "fill='#FF7A7A' fill-opacity='0.35'");
    return s;
}

// 28 opponents: 0…13 men, 14…27 women; skin, hair colour and hair style vary so no two match.
std::string face(int index) {
    // Expects 0 to 27, which artSvg() ensures by clamping. The first half and the second half each
    // count k from 0 to 13.
    bool woman = index >= 14;
    int k = index % 14;
    std::uint32_t skin = skins[k % 5], hair = hairs[(k * 3 + (woman ? 1 : 0)) % 5];
    // Adding k / 5 shifts the style each time the skins start over. Without it men 0 and 5 would
    // share skin, hair colour and style; with it they get styles 0 and 1. Index 16 gives k = 2,
    // skin 2, hair 2 and style 2.
    int style = (k / 5 + k) % (woman ? 4 : 5);
    std::string h = hex(hair), s;
    s += circle(64, 64, 64, "fill='" + hex(backdrops[index % 7]) + "'");
    if (woman && (style == 0 || style == 3)) // long hair behind the head
        s += roundRect(28, 34, 72, 80, 30, "fill='" + h + "'");
    s += roundRect(52, 92, 24, 20, 6, "fill='" + hex(skin) + "'");
    // Clothes reuse the backdrop colours three places on. With seven colours that never lands on
    // the disc's own colour, so the shoulders stand out.
    s += "<path d='M22,128 Q24,104 64,102 Q104,104 106,128 Z' fill='" + hex(backdrops[(index + 3) % 7]) +
         "' stroke='#000000' stroke-opacity='0.13'/>";
    // The head covers the top of the neck and the middle of any long hair; fringes and caps of
    // hair are added after it to lie on the forehead.
    s += "<ellipse cx='64' cy='66' rx='30' ry='34' fill='" + hex(skin) + "'/>";
    s += circle(34, 68, 6, "fill='" + hex(skin) + "'") + circle(94, 68, 6, "fill='" + hex(skin) + "'");
    if (!woman) {
        if (style == 0)
            s += "<path d='M34,58 Q32,28 64,28 Q96,28 94,58 Q80,40 34,58 Z' fill='" + h + "'/>";
        if (style == 1)
            for (int i = 0; i < 7; ++i)
                s += circle(38 + i * 8.5, 38 + (i % 2) * 3, 9, "fill='" + h + "'");
        if (style == 2)
            s += "<path d='M36,50 Q40,34 52,36' fill='none' stroke='" + h + "' stroke-width='5'/>";
        // This style adds a second shape along the jaw. Its curved upper edge leaves the mouth
        // area free.
        if (style == 3)
            s += "<path d='M34,56 Q34,28 64,28 Q94,28 94,56 L90,46 L80,52 L70,44 L58,52 L46,44 Z' fill='" +
                 h + "'/>" +
                 std::string(
                     "<path d='M36,72 Q40,104 64,104 Q88,104 92,72 Q84,92 64,92 Q44,92 36,72 Z' fill='") +
                 h + "'/>";
        // The small second shape sits between the eyes and the smile, and needs its own stroke
        // because it is very thin.
        if (style == 4)
            s += "<path d='M34,58 Q32,28 64,28 Q96,28 94,58 Q70,38 34,58 Z' fill='" + h + "'/>" +
                 std::string("<path d='M50,82 Q64,74 78,82 Q64,80 50,82 Z' stroke='") + h +
                 "' stroke-width='4' fill='" + h + "'/>";
    } else {
        // Styles 0 and 3 are the ones that already have hair behind the head, so what follows for
        // them is only the front part.
        if (style == 0)
            s += "<path d='M33,66 Q30,28 64,28 Q98,28 95,66 Q92,44 64,42 Q40,42 33,66 Z' fill='" + h + "'/>";
        if (style == 1)
            s += circle(64, 26, 14, "fill='" + h + "'") +
                 "<path d='M34,56 Q34,32 64,32 Q94,32 94,56 Q64,40 34,56 Z' fill='" + h + "'/>";
        if (style == 2)
            s += "<path d='M30,84 Q26,28 64,28 Q102,28 98,84 L90,84 Q92,50 64,46 Q36,50 38,84 Z' fill='" + h +
                 "'/>";
        if (style == 3)
            s += "<path d='M33,62 Q32,28 64,28 Q96,28 95,62 Q84,40 48,46 Z' fill='" + h + "'/>" +
                 circle(96, 44, 10, "fill='" + h + "'");
    }
    return s + eyesAndSmile(skin);
}

// Draws all six from one head, with the table choosing colours and a kind of ears: 0 pointed, 1
// hanging at the sides, 2 round, 3 raised eyes instead of ears. Details that suit a single animal
// test the index directly.
std::string animal(int index) {
    struct Look {
        std::uint32_t head, ear, muzzle;
        int ears;
    };
    constexpr Look looks[6] = {{0xB0B4BE, 0xF4A6B8, 0xF2F2F2, 0}, {0xC68A52, 0x7A4B25, 0xF3DDC0, 1},
                               {0xF07A2A, 0x3A2A20, 0xFFFFFF, 0}, {0xFFFFFF, 0x222222, 0xFFFFFF, 2},
                               {0x6CC04A, 0x6CC04A, 0xA8E08C, 3}, {0xF2B23A, 0xB0661C, 0xFBE3A6, 2}};
    // The clamp guards the table only; the tests on index below rely on artSvg() having clamped it
    // too.
    const Look& l = looks[std::clamp(index, 0, 5)];
    std::string s = circle(64, 64, 64, "fill='" + hex(backdrops[(index + 2) % 7]) + "'");
    // Fourteen tips with radii 56 and 44 reach beyond the head, which is 38 by 34, so a jagged
    // fringe remains once the head is painted over the middle.
    if (index == 5)
        s += polygon(starPoints(64, 68, 56, 44, 14), "fill='#B0661C'");
    if (l.ears == 0)
        s += polygon({{26, 56}, {34, 16}, {58, 38}}, "fill='" + hex(l.head) + "'") +
             polygon({{70, 38}, {94, 16}, {102, 56}}, "fill='" + hex(l.head) + "'") +
             polygon({{33, 48}, {37, 26}, {50, 38}}, "fill='" + hex(l.ear) + "'") +
             polygon({{78, 38}, {91, 26}, {95, 48}}, "fill='" + hex(l.ear) + "'");
    if (l.ears == 1)
        s += "<ellipse cx='28' cy='60' rx='12' ry='26' fill='" + hex(l.ear) +
             "'/><ellipse cx='100' cy='60' rx='12' ry='26' fill='" + hex(l.ear) + "'/>";
    if (l.ears == 2)
        s +=
            circle(34, 34, 14, "fill='" + hex(l.ear) + "'") + circle(94, 34, 14, "fill='" + hex(l.ear) + "'");
    s += "<ellipse cx='64' cy='68' rx='38' ry='34' fill='" + hex(l.head) + "'/>";
    // Dark patches go on the head before the eyes, and the eyes of this index are then white to
    // show against them.
    if (index == 3)
        s += "<ellipse cx='48' cy='64' rx='10' ry='13' fill='#222222'/><ellipse cx='80' cy='64' rx='10' "
             "ry='13' fill='#222222'/>";
    // Here the eyes are on the two bumps, each built from head colour, white and pupil. The else
    // belongs to this test, so the usual eyes are left out and none appear twice.
    if (l.ears == 3)
        s += circle(44, 38, 14, "fill='" + hex(l.head) + "'") +
             circle(84, 38, 14, "fill='" + hex(l.head) + "'") + circle(44, 38, 8, "fill='#FFFFFF'") +
             circle(84, 38, 8, "fill='#FFFFFF'") + circle(44, 38, 4, "fill='#222222'") +
             circle(84, 38, 4, "fill='#222222'");
    else
        s += circle(48, 62, 5, "fill='" + std::string(index == 3 ? "#FFFFFF" : "#2A1C16") + "'") +
             circle(80, 62, 5, "fill='" + std::string(index == 3 ? "#FFFFFF" : "#2A1C16") + "'");
    s += "<ellipse cx='64' cy='84' rx='18' ry='13' fill='" + hex(l.muzzle) + "'/>";
    s += "<ellipse cx='64' cy='78' rx='6' ry='4' fill='#3A2A20'/>";
    s += "<path d='M56,88 Q64,94 72,88' fill='none' stroke='#3A2A20' stroke-width='3' "
         "stroke-linecap='round'/>";
    return s;
}

// The index must mean the same as in emoteEmoji(), because registerArt() names emote/<i> as the
// fallback of the emoji at i. The local string face hides the function of that name within this
// body.
std::string emote(int index) {
    std::string face = "<defs>" + linear("emoteFace", true, {{0, 0xFFE36E}, {100, 0xF7B32B}}) + "</defs>";
    // The gradient definition travels with the head, so any case that starts from head can use it.
    // Index 5 gets a flat red fill instead.
    std::string head = face + circle(64, 64, 56,
                                     std::string("fill='") + (index == 5 ? "#F26B4B" : "url(#emoteFace)") +
                                         "' stroke='#C98A12' stroke-width='3'");
    const std::string eye = "fill='#3A2A20'";
    const std::string line = "fill='none' stroke='#3A2A20' stroke-width='5' stroke-linecap='round'";
    switch (index) {
    case 0:
        return head + circle(46, 50, 6, eye) + circle(82, 50, 6, eye) +
               "<path d='M36,72 Q64,108 92,72 Z' fill='#3A2A20'/>";
    case 1:
        return head + "<path d='M36,52 L54,46 M92,52 L74,46' " + line +
               "/><path d='M34,70 Q64,110 94,70 Z' fill='#3A2A20'/>" +
               "<ellipse cx='26' cy='62' rx='8' ry='14' fill='#5FB7F0'/><ellipse cx='102' cy='62' rx='8' "
               "ry='14' fill='#5FB7F0'/>";
    case 2:
        return head +
               "<path d='M46,58 L34,46 Q32,36 42,38 L46,42 L50,38 Q60,36 58,46 Z M82,58 L70,46 Q68,36 78,38 "
               "L82,42 L86,38 Q96,36 94,46 Z' fill='#E8344E'/>" +
               "<path d='M42,80 Q64,100 86,80' " + line + "/>";
    // The dark glasses cover the place where the eyes would be, so this case draws none.
    case 3:
        return head +
               "<path d='M24,48 L104,48 L100,62 Q90,72 76,62 L70,54 L58,54 L52,62 Q38,72 28,62 Z' "
               "fill='#1E1E24'/>" +
               "<path d='M46,86 Q64,96 82,84' " + line + "/>";
    case 4:
        return head + circle(46, 54, 5, eye) + circle(82, 54, 5, eye) + "<path d='M44,92 Q64,76 84,92' " +
               line + "/>" + "<path d='M46,64 Q40,80 46,84 Q52,80 46,64 Z' fill='#5FB7F0'/>";
    case 5:
        return head + "<path d='M36,42 L56,52 M92,42 L72,52' " + line + "/>" + circle(48, 60, 5, eye) +
               circle(80, 60, 5, eye) + "<path d='M44,92 Q64,80 84,92' " + line + "/>";
    case 6:
        return head + circle(46, 50, 7, eye) + circle(82, 50, 7, eye) +
               "<ellipse cx='64' cy='86' rx='12' ry='15' fill='#3A2A20'/>";
    // The rounded shape comes last so that it overlaps the chin in front of the mouth.
    case 7:
        return head + circle(46, 52, 5, eye) + circle(82, 52, 5, eye) +
               "<path d='M36,40 L54,36 M74,34 L92,42' " + line + "/>" + "<path d='M52,84 L80,80' " + line +
               "/>" + roundRect(40, 88, 36, 22, 10, "fill='#F7B32B' stroke='#C98A12' stroke-width='3'");
    // This case and those after it show an object rather than a face: they leave head out and
    // start from their own disc of radius 60.
    case 8:
        return circle(64, 64, 60, "fill='#9AD0F5'") +
               roundRect(34, 58, 56, 50, 12, "fill='#FFCC4D' stroke='#C98A12' stroke-width='3'") +
               "<path d='M50,60 L54,22 Q58,14 66,20 L66,58 Z' fill='#FFCC4D' stroke='#C98A12' "
               "stroke-width='3' stroke-linejoin='round'/>" +
               "<path d='M38,74 L86,74 M38,90 L86,90' stroke='#C98A12' stroke-width='3'/>";
    case 9:
        return circle(64, 64, 60, "fill='#F7B2C4'") +
               "<ellipse cx='52' cy='68' rx='20' ry='34' transform='rotate(-20 52 68)' fill='#FFCC4D' "
               "stroke='#C98A12' stroke-width='3'/>" +
               "<ellipse cx='76' cy='68' rx='20' ry='34' transform='rotate(20 76 68)' fill='#FFD970' "
               "stroke='#C98A12' stroke-width='3'/>" +
               "<path d='M22,30 L32,40 M64,8 L64,22 M106,30 L96,40' " + line + "/>";
    // The stripes are painted across the triangle and the loose dots come last, in the free area
    // to the upper right.
    case 10:
        return circle(64, 64, 60, "fill='#C8B6F2'") +
               polygon({{24, 112}, {52, 30}, {98, 84}},
                       "fill='#F26B4B' stroke='#A8302B' stroke-width='3' stroke-linejoin='round'") +
               "<path d='M40,72 L70,90 M46,54 L82,76' stroke='#FFE36E' stroke-width='6'/>" +
               circle(84, 28, 6, "fill='#3C8DEB'") + circle(104, 52, 5, "fill='#3FBF5A'") +
               circle(70, 16, 4, "fill='#FFC933'") + circle(110, 82, 5, "fill='#E8344E'");
    // Index 11, and also anything out of range, ends here.
    default:
        return circle(64, 64, 60, "fill='#FFD98A'") +
               "<path d='M64,10 Q92,40 92,74 Q92,112 64,116 Q36,112 36,74 Q36,56 50,40 Q52,60 60,62 Q54,36 "
               "64,10 Z' fill='#F26B1D'/>" +
               "<path d='M64,58 Q80,76 78,92 Q76,108 64,110 Q52,108 50,94 Q50,80 58,72 Q60,84 66,84 Q62,72 "
               "64,58 Z' fill='#FFD23F'/>";
    }
}

// The name must begin with the prefix, which callers test first. The copy supplies the terminator
// atoi needs and a string_view lacks. Text without leading digits counts as 0.
int indexAfter(std::string_view name, std::string_view prefix) {
    return std::atoi(std::string(name.substr(prefix.size())).c_str());
}

} // namespace

// Gives the pixel box of one cup, index 0 to 4, from left to right or, on a vertical card, from
// top to bottom.
Rect cardCupBox(int index, bool vertical, float width, float height) {
    // Cells split the card's long side into five; each cup keeps its aspect inside its cell.
    float margin = std::min(width, height) * 0.07f;
    // The margin comes off both ends before the long side is divided. At 520×200 it is 14, so a
    // cell is (520 - 28) / 5 = 98.4 wide and 172 high.
    float cellW = vertical ? width - 2 * margin : (width - 2 * margin) / 5;
    float cellH = vertical ? (height - 2 * margin) / 5 : height - 2 * margin;
    // The factors 0.94 and 0.96 keep neighbouring cups from touching. With a 100×140 cup in that
    // 98.4×172 cell the width decides: the scale is about 0.925 and the cup about 92.5 wide. Index
    // 2 is then centred on x = 260, the middle of the card.
    float s = std::min(cellW * 0.94f / cupBoxWidth, cellH * 0.96f / cupBoxHeight);
    float w = cupBoxWidth * s, h = cupBoxHeight * s;
    float cellX = margin + (vertical ? 0 : index * cellW), cellY = margin + (vertical ? index * cellH : 0);
    return {cellX + (cellW - w) / 2, cellY + (cellH - h) / 2, w, h};
}

// Tells how far in from the edges a picture stops being uniform, so its middle can be stretched.
// It must use the same measures as the drawing functions, or a corner would be stretched with the
// middle. An empty result comes back for a picture without such a middle, for an unknown name and
// for a size that is not positive.
ArtStretch artStretch(std::string_view name, int width, int height, float ppr) {
    if (width <= 0 || height <= 0)
        return {};
    // Two pixels past the last curve or outline, for the anti-aliased edge.
    auto border = [](double extent) { return static_cast<int>(std::ceil(extent)) + 2; };
    if (name == "panel" || name == "panelDark") {
        // Rows also count the drop, as the shadow lies below the panel. At 800×560 and ppr 1 this
        // yields 32 + 6 + 2 = 40 and 32 + 6 + 4 + 2 = 44.
        auto [r, edge, drop] = panelMetrics(width, height, ppr);
        return {border(r + edge), border(r + edge + drop)};
    }
    // Buttons and bars shade from top to bottom: only their columns are alike.
    if (name.substr(0, 6) == "button")
        return {border(buttonRadius(height, ppr)), 0};
    // Covers track and fill alike. The end is a half circle, and the 3 allows for the fill's
    // inset: a height of 48 gives 24 + 3 + 2 = 29.
    if (name.substr(0, 11) == "progressBar")
        return {border(height / 2.0 + 3), 0};
    return {};
}

// Turns a name into a complete SVG document. Pictures with a design box go through fitted() and
// keep their aspect, while cards, buttons, panels, bars and the bubble are laid out for the exact
// pixel size and use ppr for corners and edges where they need it. A new stretchable name also
// needs a matching entry in artStretch().
std::string artSvg(std::string_view name, int width, int height, float ppr) {
    if (width <= 0 || height <= 0)
        return {};
    // The length and digit tests together mean that cupBody() sees only 1 to 5; a name such as
    // cup6 falls through to the empty result.
    if (name.size() == 4 && name.substr(0, 3) == "cup" && name[3] >= '1' && name[3] <= '5')
        return fitted(width, height, cupBoxWidth, cupBoxHeight, cupBody(name[3] - '0'));
    std::string id;
    bool vertical = false;
    // The parser fills id and vertical, which card() then trusts, so both are read only after it
    // returns true.
    if (parseCardSpriteName(name, id, vertical))
        return card(id, vertical, width, height, ppr);
    if (name == "slot")
        return fitted(width, height, 120, 160, slot());
    if (name.size() == 6 && name.substr(0, 5) == "badge" && name[5] >= '1' && name[5] <= '5')
        return fitted(width, height, 100, 100, hintBadge(name[5] - '0'));
    if (name == "star")
        return fitted(width, height, 100, 100, star(true));
    if (name == "starEmpty")
        return fitted(width, height, 100, 100, star(false));
    if (name == "coin")
        return fitted(width, height, 100, 100, coin());
    if (name == "gem")
        return fitted(width, height, 100, 100, gem());
    // The box is 100×112, close to the 96×108 reference size: the scale is min(0.96, 0.964) =
    // 0.96, which leaves about half a pixel of height to share.
    if (name == "lock")
        return fitted(width, height, 100, 112, lock());
    if (name == "circle")
        return fitted(width, height, 100, 100, circle(50, 50, 50, "fill='#FFFFFF'"));
    if (name == "spinner")
        return fitted(width, height, 100, 100, spinner());
    if (name == "button")
        return button(width, height, ppr, palette::primary, palette::primaryDark);
    if (name == "buttonBlue")
        return button(width, height, ppr, palette::secondary, palette::secondaryDark);
    if (name == "buttonRed")
        return button(width, height, ppr, palette::danger, palette::dangerDark);
    if (name == "buttonGold")
        return button(width, height, ppr, palette::gold, palette::goldDark);
    if (name == "buttonOff")
        return button(width, height, ppr, palette::disabled, palette::disabledDark);
    if (name == "panel")
        return panel(width, height, ppr, false);
    if (name == "panelDark")
        return panel(width, height, ppr, true);
    if (name == "progressBar")
        return progressBar(width, height, false);
    if (name == "progressBarGold")
        return progressBar(width, height, false, true);
    if (name == "progressBarBack")
        return progressBar(width, height, true);
    if (name == "bubble")
        return bubble(width, height, ppr);
    // Only these three flags are drawn here; any other flag name ends in the empty result.
    if (name == "flag/gb-eng")
        return fitted(width, height, 128, 96, flagEngland());
    if (name == "flag/gb-nir")
        return fitted(width, height, 128, 96, flagNorthernIreland());
    if (name == "flag/kosovo")
        return fitted(width, height, 128, 96, flagKosovo());
    // The number is clamped, so face/40 draws 27 and a name without digits draws 0. These three
    // groups thus yield a picture for any ending.
    if (name.substr(0, 5) == "face/")
        return fitted(width, height, 128, 128, face(std::clamp(indexAfter(name, "face/"), 0, 27)));
    if (name.substr(0, 7) == "animal/")
        return fitted(width, height, 128, 128, animal(std::clamp(indexAfter(name, "animal/"), 0, 5)));
    if (name.substr(0, 6) == "emote/")
        return fitted(width, height, 128, 128, emote(std::clamp(indexAfter(name, "emote/"), 0, 11)));
    // An empty string tells the caller that no drawing exists under this name.
    return {};
}

} // namespace platform
