/*
 * Turns drags and scrollbar values into a normalized position, and that position into the
 * content's anchored offset. A drag changes only the position; the content moves when applyLayout
 * next runs. applyLayout also measures the overflow that onDrag divides by, so drags do nothing
 * until a layout has found content larger than the view.
 */
#include "platform/ui/ScrollRect.h"

#include "platform/engine/Object.h"
#include "platform/ui/Scrollbar.h"
#include "platform/ui/UiReflect.h"

namespace platform {

void ScrollRect::onDisable() {
    m_dragging = false;
    unregisterLayout();
}

// With an overflow of 400, a drag of -100 on x raises the position by 0.25.
void ScrollRect::onDrag(PointerEventData& data) {
    // Dragging the content left shows more of its right side.
    if (horizontal && m_overflow.x > 0)
        m_position.x = clamp01(m_position.x - data.delta.x / m_overflow.x);
    if (vertical && m_overflow.y > 0)
        m_position.y = clamp01(m_position.y - data.delta.y / m_overflow.y);
}

void ScrollRect::syncScrollbar(Scrollbar* bar, float& position, float& pushed, float viewSize,
                               float contentSize) {
    if (!bar)
        return;
    // A value other than the one last pushed was set elsewhere and wins over the view's position.
    // The initial pushed of -1 skips this test, so at first the view's position goes to the bar.
    if (pushed >= 0 && bar->value() != pushed)
        position = bar->value(); // moved by its handle or by game code
    bar->setValueWithoutNotify(position);
    bar->setSize(contentSize > 0 ? viewSize / contentSize : 1);
    // Read back rather than copied from position, because a bar with steps snaps it: 0.3 on 3
    // steps becomes 0.5. Remembering 0.3 would look like an outside change next time.
    pushed = bar->value();
}

void ScrollRect::applyLayout(const Rect& rect) {
    if (!content)
        return;
    Rect view = viewport && viewport != &gameObject() ? viewport->rect.resolve(rect) : rect;
    RectTransform& t = content->rect;
    // The content's rect with no scroll offset on the axes this view moves.
    RectTransform base = t;
    if (horizontal)
        base.anchoredPosition.x = 0;
    if (vertical)
        base.anchoredPosition.y = 0;
    // Resolved without the scroll offset, so the offset written below does not build on the one
    // from the last layout.
    Rect at = base.resolve(view);
    m_overflow = {std::max(0.0f, at.w - view.w), std::max(0.0f, at.h - view.h)};
    if (horizontal) {
        syncScrollbar(horizontalScrollbar, m_position.x, m_pushed.x, view.w, at.w);
        // With a view 300 wide at x 0, content 700 wide and position 0.25, the left edge goes to
        // -100.
        t.anchoredPosition.x = view.x - m_position.x * m_overflow.x - at.x;
    }
    if (vertical) {
        syncScrollbar(verticalScrollbar, m_position.y, m_pushed.y, view.h, at.h);
        t.anchoredPosition.y = view.y - m_position.y * m_overflow.y - at.y;
    }
}

const ClassInfo& ScrollRect::reflection() const {
    static const ClassInfo info =
        Reflect<ScrollRect>("ScrollRect")
            .field("content", &ScrollRect::content)
            .field("viewport", &ScrollRect::viewport)
            .field("horizontal", &ScrollRect::horizontal)
            .field("vertical", &ScrollRect::vertical)
            .field("horizontalScrollbar", &ScrollRect::horizontalScrollbar)
            .field("verticalScrollbar", &ScrollRect::verticalScrollbar)
            .property("normalizedPosition", &ScrollRect::normalizedPosition,
                      &ScrollRect::setNormalizedPosition)
            .property("horizontalNormalizedPosition", &ScrollRect::horizontalNormalizedPosition,
                      &ScrollRect::setHorizontalNormalizedPosition)
            .property("verticalNormalizedPosition", &ScrollRect::verticalNormalizedPosition,
                      &ScrollRect::setVerticalNormalizedPosition)
            .enabledProperty()
            .build();
    return info;
}

} // namespace platform
