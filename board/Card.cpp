/*
 * Builds the reflection table of card on the first call and returns that same object from then on.
 */
#include "board/Card.h"

#include "platform/ui/UiReflect.h"

namespace zarvello {

const platform::ClassInfo& card::classInfo() {
    static const platform::ClassInfo info = [] {
        platform::ClassInfo c = platform::Reflect<card>("card")
                                    .field("id", &card::id)
                                    .field("isVertical", &card::isVertical)
                                    .build();
        // Added after build() because addSpriteField extends a finished ClassInfo.
        platform::addSpriteField<card>(c, "cardSprite", &card::cardSprite);
        return c;
    }();
    return info;
}

} // namespace zarvello
