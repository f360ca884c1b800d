/*
 * Lets reflection read and write sprite fields by name, and hands the widgets' tables to
 * ClassRegistry. Writing a name looks it up in the library that sprites() returns at that moment,
 * so the picture must be registered there beforehand.
 */
#include "platform/ui/UiReflect.h"

#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/ContentSizeFitter.h"
#include "platform/ui/GridLayoutGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/RectMask.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Scrollbar.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/ToggleGroup.h"

namespace platform {

namespace detail {

const TypeOps* spriteOps() {
    // One static instance serves every caller, who must not delete it.
    static const SpriteOps ops;
    return &ops;
}

Value SpriteOps::get(const void* address) const {
    // The cast is unchecked: address must point to a SpritePtr.
    const SpritePtr& sprite = *static_cast<const SpritePtr*>(address);
    // An empty field reads as a null value, which set accepts back as clearing the field.
    return sprite ? Value(sprite->name) : Value();
}

Result<void> SpriteOps::set(void* address, const Value& value) const {
    SpritePtr& sprite = *static_cast<SpritePtr*>(address);
    if (value.isNull()) {
        sprite = nullptr;
        return {};
    }
    if (!value.isString())
        return expectError("a sprite name", value);
    // Looked up into a local first, so an unknown name returns an error and leaves the field's
    // current sprite in place.
    SpritePtr found = sprites().get(value.asString());
    if (!found)
        return Error{"no sprite named \"" + value.asString() + "\""};
    sprite = std::move(found);
    return {};
}

} // namespace detail

void registerUi() {
    // Tables are built from a default instance of each widget (never attached to an object).
    ClassRegistry::add(Image().reflection());
    // The temporary is gone after this statement, but its table is a static inside reflection()
    // and stays valid.
    ClassRegistry::add(Text().reflection());
    ClassRegistry::add(Button().reflection());
    ClassRegistry::add(Toggle().reflection());
    ClassRegistry::add(ToggleGroup().reflection());
    ClassRegistry::add(Slider().reflection());
    ClassRegistry::add(Scrollbar().reflection());
    ClassRegistry::add(InputField().reflection());
    ClassRegistry::add(CanvasGroup().reflection());
    ClassRegistry::add(RectMask().reflection());
    ClassRegistry::add(HorizontalLayoutGroup().reflection());
    ClassRegistry::add(VerticalLayoutGroup().reflection());
    ClassRegistry::add(GridLayoutGroup().reflection());
    ClassRegistry::add(LayoutElement().reflection());
    ClassRegistry::add(ContentSizeFitter().reflection());
    ClassRegistry::add(ScrollRect().reflection());
}

} // namespace platform
