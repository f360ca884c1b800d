#pragma once
// Layout groups place the active children of their object (those without ignoreLayout) in a row,
// a column or a grid. A group lays out again only when something it reads changed: its own size,
// its settings, the set or order of its children, their sizes or layout elements. Positions it
// does not read, so a child that game code moves (a cup being dragged) keeps its place until the
// next real change, such as a child arriving or leaving.
//
// Contents:
//   RectOffset, LayoutGroup (base), HorizontalLayoutGroup, VerticalLayoutGroup

#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/Reflect.h"
#include "platform/ui/LayoutController.h"
#include "platform/ui/Text.h"

namespace platform {

class GameObject;
class LayoutElement;

struct RectOffset {
    float left = 0, right = 0, top = 0, bottom = 0;
    float horizontal() const { return left + right; }
    float vertical() const { return top + bottom; }
    static const ClassInfo& classInfo();
};

class LayoutGroup : public Component, public ILayoutController {
  public:
    RectOffset padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    // The size the content needs (padding included), for ContentSizeFitter.
    virtual Vec2 preferredSize(const Rect& rect) = 0;
    // Lays out on the next layout step whatever changed.
    void markDirty() { m_signature.clear(); }

    void applyLayout(const Rect& rect) override;
    Component& layoutComponent() override { return *this; }
    void onEnable() override;
    void onDisable() override { unregisterLayout(); }

    struct Child {
        GameObject* object;
        Vec2 size;                    // current size in the group's rect
        const LayoutElement* element; // may be null
    };

  protected:
    LayoutGroup() = default;
    virtual void place(const Rect& rect, const std::vector<Child>& children) = 0;
    // Settings that affect placement, appended as numbers (compared each frame).
    virtual void appendSettings(std::vector<float>& out) const = 0;
    // Collects the layout children of the object (cached layout elements).
    const std::vector<Child>& layoutChildren(const Rect& rect);
    // Sets a child's rect so that it covers `target` (canvas space) inside the group's rect.
    static void placeChild(GameObject& child, const Rect& parent, const Rect& target);
    // Preferred size on one axis (0 x, 1 y) where the group controls it; else the current size.
    static float childSize(const Child& child, int axis, bool controlled);

  private:
    struct ElementCache {
        Handle object;
        std::size_t componentCount = 0;
        const LayoutElement* element = nullptr;
    };
    const LayoutElement* elementOf(GameObject& child, std::size_t index);
    void buildSignature(const Rect& rect, std::vector<float>& out);

    std::vector<Child> m_children;
    std::vector<ElementCache> m_elements;
    std::vector<float> m_signature, m_scratch;
};

// A row (horizontal) or column (vertical) of children.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
  public:
    float spacing = 0;
    bool childControlWidth = false; // set children's widths (preferred size, or expand)
    bool childControlHeight = false;
    bool childForceExpandWidth = false; // share spare room along the axis
    bool childForceExpandHeight = false;

    Vec2 preferredSize(const Rect& rect) override;

  protected:
    explicit HorizontalOrVerticalLayoutGroup(int axis) : m_axis(axis) {}
    void place(const Rect& rect, const std::vector<Child>& children) override;
    void appendSettings(std::vector<float>& out) const override;
    template <class T> static ClassInfo table(const char* name);

  private:
    int m_axis; // 0 horizontal, 1 vertical
};

class HorizontalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
  public:
    HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(0) {}
    const ClassInfo& reflection() const override;
};

class VerticalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
  public:
    VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(1) {}
    const ClassInfo& reflection() const override;
};

} // namespace platform
