#pragma once
// Reflection helpers for widgets: fields backed by a getter and a setter, so that a write through
// the driver ("set" value of a Slider) takes the same path as game code (clamping, events,
// refreshing the placeholder) instead of poking the member.
//
//   static const ClassInfo info = Reflect<Slider>("Slider")
//                                     .property("value", &Slider::value, &Slider::setValue)
//                                     .field("sprite", &Image::sprite, detail::spriteOps())
//                                     .enabledProperty()
//                                     .build();
//
// addSpriteField adds a sprite field to a table that is already built; new tables use the builder's
// step.

#include <memory>
#include <string>
#include <type_traits>

#include "platform/engine/Component.h"
#include "platform/engine/Reflect.h"
#include "platform/ui/Sprite.h"

namespace platform {

namespace detail {

// A sprite reads as its name (null when none); writing a name looks it up in sprites().
struct SpriteOps final : TypeOps {
    Value get(const void* address) const override;
    Result<void> set(void* address, const Value& value) const override;
};

const TypeOps* spriteOps();

} // namespace detail

// A SpritePtr member as a field that reads as the sprite's name.
template <class T> void addSpriteField(ClassInfo& info, std::string name, SpritePtr T::*member) {
    info.fields.push_back({std::move(name), detail::spriteOps(),
                           [member](void* self) -> void* { return &(static_cast<T*>(self)->*member); }});
}

// Adds every ui widget's table to ClassRegistry (so the driver can name them without an instance).
void registerUi();

} // namespace platform
