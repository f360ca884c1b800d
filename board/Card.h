#pragma once
// One picture card of a deck: the arrangement that solves it, its picture, and whether it is a
// stacked card (solved in the column of slots) or a side-by-side one (solved in the row).

#include <string>

#include "platform/engine/Reflect.h"
#include "platform/ui/Sprite.h"

namespace zarvello {

struct card {
    std::string id;                 // cup names in slot order, e.g. "31524"
    platform::SpritePtr cardSprite; // the picture shown to the player
    bool isVertical = false;

    static const platform::ClassInfo& classInfo();
};

} // namespace zarvello
