#include "platform/ui/LayoutElement.h"

#include "platform/ui/UiReflect.h"

namespace platform {

const ClassInfo& LayoutElement::reflection() const {
    static const ClassInfo info = [] {
        ClassInfo c = Reflect<LayoutElement>("LayoutElement")
                          .field("ignoreLayout", &LayoutElement::ignoreLayout)
                          .field("minWidth", &LayoutElement::minWidth)
                          .field("minHeight", &LayoutElement::minHeight)
                          .field("preferredWidth", &LayoutElement::preferredWidth)
                          .field("preferredHeight", &LayoutElement::preferredHeight)
                          .build();
        addEnabledProperty<LayoutElement>(c);
        return c;
    }();
    return info;
}

} // namespace platform
