/*
 * Describes Text to the reflection system as a table of named fields plus the setText operation,
 * built on the first call and shared by all Text objects.
 */
#include "platform/ui/Text.h"

#include "platform/ui/UiReflect.h"

namespace platform {

const ClassInfo& Text::reflection() const {
    // color and raycastTarget are inherited, so &Text::color is a pointer to a base class member;
    // the casts turn both into members of Text, the type this table is built for.
    static const ClassInfo info = Reflect<Text>("Text")
                                      .field("text", &Text::text)
                                      .field("fontSize", &Text::fontSize)
                                      .field("color", static_cast<Color Text::*>(&Text::color))
                                      .field("alignment", &Text::alignment)
                                      .field("bold", &Text::bold)
                                      .field("wrap", &Text::wrap)
                                      .field("ellipsis", &Text::ellipsis)
                                      .field("font", &Text::font)
                                      .field("raycastTarget", static_cast<bool Text::*>(&Text::raycastTarget))
                                      .op("setText", &Text::setText)
                                      .enabledProperty()
                                      .build();
    return info;
}

} // namespace platform
