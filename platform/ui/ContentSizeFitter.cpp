/*
 * Turns the preferred size of the layout group on the same object into a sizeDelta, axis by axis;
 * an unconstrained axis keeps the sizeDelta it has.
 */
#include "platform/ui/ContentSizeFitter.h"

#include "platform/engine/Object.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/UiReflect.h"

namespace platform {

void ContentSizeFitter::applyLayout(const Rect& rect) {
    auto* group = gameObject().getComponent<LayoutGroup>();
    // Without an active group there is no wanted size, so the object stays as it is.
    if (!group || !group->isActiveAndEnabled())
        return;
    Vec2 wanted = group->preferredSize(rect);
    GameObject* parent = gameObject().parent();
    // An object without a parent is measured against a fixed 1920 by 1080 rect.
    Rect parentRect = parent ? parent->worldRect() : Rect{0, 0, 1920, 1080};
    RectTransform& t = gameObject().rect;
    // sizeDelta adds to the anchors' span, so subtract the span to get the wanted size.
    if (horizontalFit == FitMode::PreferredSize)
        t.sizeDelta.x = wanted.x - (t.anchorMax.x - t.anchorMin.x) * parentRect.w;
    // With anchors from 0 to 1 in a parent 600 high and 900 wanted, sizeDelta.y becomes 300; with
    // equal anchors the span is 0 and it becomes 900.
    if (verticalFit == FitMode::PreferredSize)
        t.sizeDelta.y = wanted.y - (t.anchorMax.y - t.anchorMin.y) * parentRect.h;
}

const ClassInfo& ContentSizeFitter::reflection() const {
    static const ClassInfo info = Reflect<ContentSizeFitter>("ContentSizeFitter")
                                      .field("horizontalFit", &ContentSizeFitter::horizontalFit)
                                      .field("verticalFit", &ContentSizeFitter::verticalFit)
                                      .enabledProperty()
                                      .build();
    return info;
}

} // namespace platform
