#pragma once
// A scroll view: moves its content inside the viewport by dragging or through its scrollbars.
// normalizedPosition is the truth: x 0 shows the content's left end, 1 its right end; y 0 shows
// the top, 1 the bottom (y grows downwards). The layout step places the content from it, and keeps
// the scrollbars in step both ways: a scrollbar whose value game code changed moves the view.
//
// The viewport is the scroll view's own object or a direct child of it; the content is a direct
// child of the viewport.

#include "platform/engine/Component.h"
#include "platform/ui/LayoutController.h"
#include "platform/ui/PointerHandlers.h"

namespace platform {

class GameObject;
class Scrollbar;

class ScrollRect final : public Component,
                         public IBeginDragHandler,
                         public IDragHandler,
                         public IEndDragHandler,
                         public ILayoutController {
  public:
    GameObject* content = nullptr;
    GameObject* viewport = nullptr; // null: the scroll view's own object
    bool horizontal = true;
    bool vertical = true;
    Scrollbar* horizontalScrollbar = nullptr;
    Scrollbar* verticalScrollbar = nullptr;

    Vec2 normalizedPosition() const { return m_position; }
    void setNormalizedPosition(Vec2 p) { m_position = {clamp01(p.x), clamp01(p.y)}; }
    float horizontalNormalizedPosition() const { return m_position.x; }
    void setHorizontalNormalizedPosition(float x) { m_position.x = clamp01(x); }
    float verticalNormalizedPosition() const { return m_position.y; }
    void setVerticalNormalizedPosition(float y) { m_position.y = clamp01(y); }
    bool isDragging() const { return m_dragging; }

    void onBeginDrag(PointerEventData& data) override { m_dragging = true; }
    void onDrag(PointerEventData& data) override;
    void onEndDrag(PointerEventData& data) override { m_dragging = false; }
    void applyLayout(const Rect& rect) override;
    Component& layoutComponent() override { return *this; }
    void onEnable() override { registerLayout(); }
    void onDisable() override;
    const ClassInfo& reflection() const override;

  private:
    void syncScrollbar(Scrollbar* bar, float& position, float& pushed, float viewSize, float contentSize);
    Vec2 m_position{0, 0};
    Vec2 m_overflow{0, 0}; // content size minus viewport size, as last laid out
    Vec2 m_pushed{-1, -1}; // scrollbar values last written, to notice changes made elsewhere
    bool m_dragging = false;
};

} // namespace platform
