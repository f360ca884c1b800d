/*
 * Flattens a tree of game objects into draw items with a depth-first walk that hands each parent's
 * rectangle, accumulated map and group alpha down to its children. At each object the walk first
 * gathers what modifies it (group alpha, selectable, mask), then emits its graphics, then visits
 * its children, so list order is paint order. The current clip is state of the walker rather than
 * an argument, so a visit that narrows it must restore it before it returns. Items are only
 * appended; nothing here clears the list.
 */
#include "platform/render/DrawList.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/Object.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectMask.h"
#include "platform/ui/Selectable.h"

namespace platform {

namespace {

// A 2-D affine map p' = (a x + c y + tx, b x + d y + ty).
struct Affine {
    // (a, b) is where the x unit vector lands and (c, d) where the y one does; the defaults are
    // the identity.
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Affine then(const Affine& m) const { // m applied first, then this
        return {a * m.a + c * m.b, b * m.a + d * m.b,        a * m.c + c * m.d,
                b * m.c + d * m.d, a * m.tx + c * m.ty + tx, b * m.tx + d * m.ty + ty};
    }
};

// Rotation and scale about a point.
Affine about(Vec2 point, float degrees, Vec2 scale) {
    float r = degrees * 3.14159265f / 180.0f;
    float cs = std::cos(r), sn = std::sin(r);
    // Scale acts before rotation. With y pointing down a positive angle turns clockwise: at 90
    // degrees (1, 0) goes to (0, 1).
    Affine m{cs * scale.x, sn * scale.x, -sn * scale.y, cs * scale.y, 0, 0};
    Vec2 moved = m.apply(point);
    // Cancels the drift so that the point maps to itself: scaling by 2 about (10, 0) sends it to
    // (20, 0), hence tx = -10.
    m.tx = point.x - moved.x;
    m.ty = point.y - moved.y;
    return m;
}

Color tinted(Color c, Color tint, float alpha) {
    return {c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a * alpha};
}

// The axis-aligned box around a rectangle after a map.
Rect boundsOf(const Rect& r, const Affine& map) {
    // Under rotation any corner can be the extreme one, so all four are mapped: a 100×100 square
    // turned by 45 degrees gives a box about 141 wide.
    const Vec2 corners[4] = {map.apply({r.x, r.y}), map.apply({r.x + r.w, r.y}), map.apply({r.x, r.y + r.h}),
                             map.apply({r.x + r.w, r.y + r.h})};
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Vec2& c : corners) {
        x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

struct Walker {
    DrawList& out;
    // Null means unclipped. Otherwise it points at a local of a visit still on the stack, so it
    // must not outlive the walk.
    const Rect* clip = nullptr; // the masks' intersection above the object being visited

    void visit(const GameObject& object, const Rect& parentRect, const Affine& parentMap, float parentAlpha) {
        if (!object.activeSelf() || object.isDestroyPending())
            return;
        Rect rect = object.rect.resolve(parentRect);
        float alpha = parentAlpha;
        Vec2 scale = object.rect.scale;
        const Selectable* selectable = nullptr;
        bool masks = false;
        // A separate pass before any drawing, because a group or selectable may come after the
        // graphic it affects in the component list.
        for (const auto& component : object.components()) {
            // Groups multiply down the tree: 0.5 inside 0.5 gives 0.25, or 0.5 when the inner one
            // ignores its parents.
            if (auto* group = dynamic_cast<const CanvasGroup*>(component.get()); group && group->enabled())
                alpha = group->ignoreParentGroups ? group->alpha : alpha * group->alpha;
            if (auto* s = dynamic_cast<const Selectable*>(component.get()); s && s->enabled())
                selectable = s;
            if (auto* m = dynamic_cast<const RectMask*>(component.get()); m && m->enabled())
                masks = true;
        }
        // Ends the whole subtree, so a descendant group that ignores its parents is not reached
        // either.
        if (alpha <= 0.002f)
            return;
        // Goes into the map and not just the graphic, so the children scale with the button.
        if (selectable && selectable->transition == Selectable::Transition::Scale)
            scale = scale * selectable->currentScale();
        Vec2 pivotPoint{rect.x + object.rect.pivot.x * rect.w, rect.y + object.rect.pivot.y * rect.h};
        Affine map = parentMap.then(about(pivotPoint, object.rect.rotation, scale));
        const Rect* outerClip = clip;
        Rect masked;
        if (masks) {
            masked = clip ? intersection(*clip, boundsOf(rect, map)) : boundsOf(rect, map);
            if (masked.w <= 0 || masked.h <= 0)
                return;
            // Set before the object's own graphics are emitted, so a mask cuts those as well as
            // its children.
            clip = &masked;
        }
        for (const auto& component : object.components()) {
            auto* graphic = dynamic_cast<const Graphic*>(component.get());
            if (!graphic || !graphic->enabled())
                continue;
            Color tint = colors::white;
            if (selectable && selectable->targetGraphic == graphic &&
                selectable->transition == Selectable::Transition::ColorTint)
                tint = selectable->currentTint();
            emit(*graphic, rect, map, tinted(graphic->color, tint, alpha));
        }
        for (const auto& child : object.children())
            visit(*child, rect, map, alpha);
        clip = outerClip;
    }

    void emit(const Graphic& graphic, const Rect& rect, const Affine& map, Color color) {
        if (color.a <= 0.002f)
            return;
        DrawItem item;
        // The map is a similarity for all but skewed hierarchies: take its scale and angle.
        float sx = std::hypot(map.a, map.b), sy = std::hypot(map.c, map.d);
        Vec2 centre = map.apply(rect.center());
        // Unrotated rectangle of the scaled size around the mapped centre; turning it about that
        // centre gives the final place. A 100×50 rectangle at scale 2 becomes 200×100.
        item.rect = {centre.x - rect.w * sx / 2, centre.y - rect.h * sy / 2, rect.w * sx, rect.h * sy};
        item.rotation = std::atan2(map.b, map.a) * 180.0f / 3.14159265f;
        if (std::fabs(item.rotation) < 0.01f)
            item.rotation = 0;
        item.pivot = centre;
        item.color = color;
        if (auto* image = dynamic_cast<const Image*>(&graphic)) {
            item.kind = image->sprite ? DrawItem::Kind::Picture : DrawItem::Kind::Solid;
            item.sprite = image->sprite;
            item.type = image->type;
            item.fillMethod = image->fillMethod;
            item.fillOrigin = image->fillOrigin;
            item.fillClockwise = image->fillClockwise;
            item.fillAmount = image->fillAmount();
            item.preserveAspect = image->preserveAspect;
            if (item.type == Image::Type::Filled && item.fillAmount <= 0)
                return;
        } else if (auto* text = dynamic_cast<const Text*>(&graphic)) {
            if (text->text.empty())
                return;
            item.kind = DrawItem::Kind::Label;
            item.text = text->text;
            item.fontSize = text->fontSize * sy;
            item.alignment = text->alignment;
            item.wrap = text->wrap;
            item.ellipsis = text->ellipsis;
            item.font = text->font;
        } else {
            return;
        }
        if (clip) {
            // Items wholly outside the mask are dropped; the rest are cut when drawn.
            const Rect box = boundsOf(rect, map);
            const Rect seen = intersection(*clip, box);
            if (seen.w <= 0 || seen.h <= 0)
                return;
            // An item wholly inside the mask stays unclipped, so moving the mask around it leaves
            // the item equal in a list comparison.
            if (!(seen == box)) {
                item.clipped = true;
                item.clip = *clip;
            }
        }
        out.push_back(std::move(item));
    }
};

} // namespace

void buildDrawList(const GameObject& root, DrawList& out, const Rect& parentRect) {
    Walker{out}.visit(root, parentRect, Affine{}, 1.0f);
}

void buildDrawList(Engine& engine, DrawList& out) {
    for (GameObject* root : engine.roots())
        if (root)
            buildDrawList(*root, out, referenceCanvas);
}

} // namespace platform
