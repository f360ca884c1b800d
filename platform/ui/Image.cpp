/*
 * Finds an image's sprite by name and exposes the image's settings for access by name. The tables
 * are function-local statics, built on first use and then shared by all images.
 */
#include "platform/ui/Image.h"

#include "platform/ui/UiReflect.h"

namespace platform {

void Image::setSpriteByName(const std::string& name) {
    sprite = sprites().get(name);
}

const std::string& Image::spriteName() const {
    // Gives the returned reference something that outlives the call when there is no sprite.
    static const std::string none;
    return sprite ? sprite->name : none;
}

const ClassInfo& Image::reflection() const {
    // The casts retype members inherited from a base as members of Image. fillAmount goes through
    // its setter, so values written by name are clamped too.
    static const ClassInfo info =
        Reflect<Image>("Image")
            .field("color", static_cast<Color Image::*>(&Image::color))
            .field("raycastTarget", static_cast<bool Image::*>(&Image::raycastTarget))
            .field("type", &Image::type)
            .field("fillMethod", &Image::fillMethod)
            .field("fillOrigin", &Image::fillOrigin)
            .field("fillClockwise", &Image::fillClockwise)
            .field("preserveAspect", &Image::preserveAspect)
            .op("setSpriteByName", &Image::setSpriteByName)
            .field("sprite", &Image::sprite, detail::spriteOps())
            .property("fillAmount", &Image::fillAmount, &Image::setFillAmount)
            .enabledProperty()
            .build();
    return info;
}

} // namespace platform
