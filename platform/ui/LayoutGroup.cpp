/*
 * Places children in a row or column, and skips the work when nothing the group reads has changed.
 * Each layout step collects the active children, flattens sizes and settings into a list of
 * floats, and compares it with the list kept from the last placement. On a difference, or when the
 * object is marked dirty, place() writes the children's rects and the list is taken again. Rows
 * and columns share one algorithm that works on a main and a cross axis. The child list and
 * element cache are members reused between calls.
 */
#include "platform/ui/LayoutGroup.h"

#include <cstring>

#include "platform/engine/Object.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/UiReflect.h"

namespace platform {

const ClassInfo& RectOffset::classInfo() {
    static const ClassInfo info = Reflect<RectOffset>("RectOffset")
                                      .field("left", &RectOffset::left)
                                      .field("right", &RectOffset::right)
                                      .field("top", &RectOffset::top)
                                      .field("bottom", &RectOffset::bottom)
                                      .build();
    return info;
}

// ---- LayoutGroup ------------------------------------------------------------------------------

void LayoutGroup::onEnable() {
    // An empty signature never matches, since a built one holds at least the width and height.
    // Enabling therefore forces a placement on the next layout step.
    markDirty();
    registerLayout();
}

const LayoutElement* LayoutGroup::elementOf(GameObject& child, std::size_t index) {
    // Components are never removed from a live object (only whole objects are destroyed), so the
    // same object with the same number of components has the same layout element.
    if (index >= m_elements.size())
        m_elements.resize(index + 1);
    ElementCache& cache = m_elements[index];
    // The cache goes by position, so a reordered or replaced child shows up as a different handle
    // and is looked up again. A null result is cached too, which spares children without a layout
    // element a search every frame.
    if (cache.object != child.handle() || cache.componentCount != child.components().size()) {
        cache.object = child.handle();
        cache.componentCount = child.components().size();
        cache.element = child.getComponent<LayoutElement>();
    }
    return cache.element;
}

// Refills m_children and returns a reference to it, so the result is valid only until the next
// call. Sizes are resolved against the given rect.
const std::vector<LayoutGroup::Child>& LayoutGroup::layoutChildren(const Rect& rect) {
    m_children.clear();
    std::size_t slot = 0;
    for (auto& owned : gameObject().children()) {
        GameObject& child = *owned;
        if (!child.activeSelf())
            continue;
        // The slot advances for ignored children as well, because their element has to be read to
        // learn that they are ignored.
        const LayoutElement* element = elementOf(child, slot++);
        if (element && element->enabled() && element->ignoreLayout)
            continue;
        // A disabled element counts as absent: its sizes are not used, and its ignoreLayout does
        // not exclude the child.
        if (element && !element->enabled())
            element = nullptr;
        Rect r = child.rect.resolve(rect);
        m_children.push_back({&child, {r.w, r.h}, element});
    }
    return m_children;
}

void LayoutGroup::buildSignature(const Rect& rect, std::vector<float>& out) {
    out.clear();
    out.push_back(rect.w);
    out.push_back(rect.h);
    appendSettings(out);
    for (const Child& c : layoutChildren(rect)) {
        // The object's identity as two floats' worth of bits keeps the vector homogeneous.
        Handle h = c.object->handle();
        float id[2];
        static_assert(sizeof(id) == sizeof(h));
        std::memcpy(id, &h, sizeof(h));
        out.insert(out.end(), {id[0], id[1], c.size.x, c.size.y});
        // Elements add four more floats, so gaining, losing or toggling one changes the signature
        // even when the child's size stays the same.
        if (c.element)
            out.insert(out.end(), {c.element->preferredWidth, c.element->preferredHeight, c.element->minWidth,
                                   c.element->minHeight});
    }
}

void LayoutGroup::applyLayout(const Rect& rect) {
    // This also fills m_children, which place() receives below.
    buildSignature(rect, m_scratch);
    // Compare bitwise: the handle bits may form NaNs, which never compare equal as floats.
    bool same = m_scratch.size() == m_signature.size() &&
                std::memcmp(m_scratch.data(), m_signature.data(), m_scratch.size() * sizeof(float)) == 0;
    if (same && !gameObject().layoutDirty())
        return;
    place(rect, m_children);
    gameObject().setLayoutDirty(false);
    // What the group reads after placing: placing may have changed child sizes it controls.
    buildSignature(rect, m_signature);
}

// Pins both anchors to the parent's origin so that sizeDelta is the full size, then offsets by the
// pivot. With parent.x 10, target.x 30, width 40 and pivot 0.5, the anchored x is 20 + 20 = 40.
void LayoutGroup::placeChild(GameObject& child, const Rect& parent, const Rect& target) {
    RectTransform& t = child.rect;
    t.anchorMin = t.anchorMax = {0, 0};
    t.sizeDelta = {target.w, target.h};
    t.anchoredPosition = {target.x - parent.x + t.pivot.x * target.w,
                          target.y - parent.y + t.pivot.y * target.h};
}

float LayoutGroup::childSize(const Child& child, int axis, bool controlled) {
    float current = axis == 0 ? child.size.x : child.size.y;
    if (!controlled || !child.element)
        return current;
    float preferred = axis == 0 ? child.element->preferredWidth : child.element->preferredHeight;
    float minimum = axis == 0 ? child.element->minWidth : child.element->minHeight;
    // An unset minimum is negative, so max() leaves the preferred size alone. Preferred 80 with
    // minimum 100 gives 100. With only a minimum set, that minimum replaces the current size, even
    // a larger one.
    if (preferred >= 0)
        return std::max(preferred, minimum);
    return minimum >= 0 ? minimum : current;
}

// ---- HorizontalOrVerticalLayoutGroup -----------------------------------------------------------

namespace {
float& along(Vec2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}
} // namespace

void HorizontalOrVerticalLayoutGroup::appendSettings(std::vector<float>& out) const {
    out.insert(out.end(), {padding.left, padding.right, padding.top, padding.bottom, spacing,
                           static_cast<float>(childAlignment), static_cast<float>(childControlWidth),
                           static_cast<float>(childControlHeight), static_cast<float>(childForceExpandWidth),
                           static_cast<float>(childForceExpandHeight)});
}

// Sums the children along the main axis and takes the largest across it. Three children 50 wide
// with spacing 10 and padding 5 on each side need 150 + 20 + 10 = 180. Force-expand plays no part,
// as it only hands out room left over.
Vec2 HorizontalOrVerticalLayoutGroup::preferredSize(const Rect& rect) {
    const auto& children = layoutChildren(rect);
    int main = m_axis, cross = 1 - m_axis;
    bool controlMain = main == 0 ? childControlWidth : childControlHeight;
    bool controlCross = cross == 0 ? childControlWidth : childControlHeight;
    float total = 0, widest = 0;
    for (const Child& c : children) {
        total += childSize(c, main, controlMain);
        widest = std::max(widest, childSize(c, cross, controlCross));
    }
    // size() is unsigned, so with no children the subtraction would wrap to a huge number.
    if (!children.empty())
        total += spacing * static_cast<float>(children.size() - 1);
    Vec2 out;
    along(out, main) = total + (main == 0 ? padding.horizontal() : padding.vertical());
    along(out, cross) = widest + (cross == 0 ? padding.horizontal() : padding.vertical());
    return out;
}

// Works in offsets from the rect's corner and indexes every setting by axis, 0 for x and 1 for y.
// Example for the steps below: a row 300 wide without padding, two children of 100 and spacing 10
// give a total of 210 and 90 spare.
void HorizontalOrVerticalLayoutGroup::place(const Rect& rect, const std::vector<Child>& children) {
    if (children.empty())
        return;
    const int main = m_axis, cross = 1 - m_axis;
    const bool control[2] = {childControlWidth, childControlHeight};
    const bool expand[2] = {childForceExpandWidth, childForceExpandHeight};
    const float padStart[2] = {padding.left, padding.top};
    const float available[2] = {rect.w - padding.horizontal(), rect.h - padding.vertical()};
    const Vec2 align = anchorFraction(childAlignment);
    const float alignAt[2] = {align.x, align.y};

    float total = spacing * static_cast<float>(children.size() - 1);
    for (const Child& c : children)
        total += childSize(c, main, control[main]);
    float spare = available[main] - total;
    // With expand, each child's slot grows by 90 / 2 = 45. Children are never shrunk: when spare
    // is negative, they run past the far edge.
    float extra = expand[main] && spare > 0 ? spare / static_cast<float>(children.size()) : 0;
    // Alignment moves the whole run only if room is left undistributed: at fraction 0.5 it starts
    // at 45. Otherwise the run starts at the padding.
    float pos = padStart[main] + (extra > 0 || spare <= 0 ? 0 : spare * alignAt[main]);

    for (const Child& c : children) {
        float size = childSize(c, main, control[main]);
        float slot = size + extra;
        // A controlled child fills its slot of 145. An uncontrolled one keeps 100 and is aligned
        // inside the slot, at 22.5 for fraction 0.5.
        if (control[main])
            size = slot;
        // Across the axis a child is stretched only when the group both controls and expands that
        // dimension; expand alone has no effect here.
        float crossSize =
            control[cross] && expand[cross] ? available[cross] : childSize(c, cross, control[cross]);
        float mainAt = pos + (slot - size) * alignAt[main];
        float crossAt = padStart[cross] + (available[cross] - crossSize) * alignAt[cross];
        Rect target = main == 0 ? Rect{rect.x + mainAt, rect.y + crossAt, size, crossSize}
                                : Rect{rect.x + crossAt, rect.y + mainAt, crossSize, size};
        placeChild(*c.object, rect, target);
        // Advances by the slot, not the child's size, so the second child's slot starts at 145 +
        // 10 = 155.
        pos += slot + spacing;
    }
}

// Builds the table for a concrete subclass T. The members belong to base classes, so the casts
// retype their pointers as members of T. Each subclass keeps its own static copy under its own
// name.
template <class T> ClassInfo HorizontalOrVerticalLayoutGroup::table(const char* name) {
    return Reflect<T>(name)
        .field("padding", static_cast<RectOffset T::*>(&T::padding))
        .field("childAlignment", static_cast<TextAnchor T::*>(&T::childAlignment))
        .field("spacing", static_cast<float T::*>(&T::spacing))
        .field("childControlWidth", static_cast<bool T::*>(&T::childControlWidth))
        .field("childControlHeight", static_cast<bool T::*>(&T::childControlHeight))
        .field("childForceExpandWidth", static_cast<bool T::*>(&T::childForceExpandWidth))
        .field("childForceExpandHeight", static_cast<bool T::*>(&T::childForceExpandHeight))
        .op("markDirty", static_cast<void (T::*)()>(&T::markDirty))
        .enabledProperty()
        .build();
}

const ClassInfo& HorizontalLayoutGroup::reflection() const {
    static const ClassInfo info = table<HorizontalLayoutGroup>("HorizontalLayoutGroup");
    return info;
}

const ClassInfo& VerticalLayoutGroup::reflection() const {
    static const ClassInfo info = table<VerticalLayoutGroup>("VerticalLayoutGroup");
    return info;
}

} // namespace platform
