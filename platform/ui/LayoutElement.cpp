/*
 * Exposes the per-child layout settings by name; the values are only stored here, and layout
 * groups read them when they measure and place children. They are plain fields without setters, so
 * a group notices a change by comparing values on its next layout step.
 */
#include "platform/ui/LayoutElement.h"

#include "platform/ui/UiReflect.h"

namespace platform {

const ClassInfo& LayoutElement::reflection() const {
    static const ClassInfo info = Reflect<LayoutElement>("LayoutElement")
                                      .field("ignoreLayout", &LayoutElement::ignoreLayout)
                                      .field("minWidth", &LayoutElement::minWidth)
                                      .field("minHeight", &LayoutElement::minHeight)
                                      .field("preferredWidth", &LayoutElement::preferredWidth)
                                      .field("preferredHeight", &LayoutElement::preferredHeight)
                                      .enabledProperty()
                                      .build();
    return info;
}

} // namespace platform
