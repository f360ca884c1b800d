#pragma once
// Reflection helpers for widgets: fields backed by a getter and a setter, so that a write through
// the driver ("set" value of a Slider) takes the same path as game code (clamping, events,
// refreshing the placeholder) instead of poking the member.
//
//   static const ClassInfo info = [] {
//       ClassInfo c = Reflect<Slider>("Slider").field("minValue", &Slider::minValue).build();
//       addProperty<Slider>(c, "value", &Slider::value, &Slider::setValue);
//       addEnabledProperty<Slider>(c);
//       return c;
//   }();

#include <memory>
#include <string>
#include <type_traits>

#include "platform/engine/Component.h"
#include "platform/engine/Reflect.h"
#include "platform/ui/Sprite.h"

namespace platform {

namespace detail {

// Reads and writes a value through member functions of T; the field's address is the object.
template <class T, class V, class Getter, class Setter> struct PropertyOps final : TypeOps {
    Getter getter;
    Setter setter;
    PropertyOps(Getter g, Setter s) : getter(g), setter(s) {}
    Value get(const void* address) const override {
        const T* self = static_cast<const T*>(address);
        V v = (self->*getter)();
        return typeOps<V>()->get(&v);
    }
    std::string set(void* address, const Value& value) const override {
        T* self = static_cast<T*>(address);
        V v = (self->*getter)();
        std::string error = typeOps<V>()->set(&v, value);
        if (error.empty())
            (self->*setter)(v);
        return error;
    }
};

// A sprite reads as its name (null when none); writing a name looks it up in sprites().
struct SpriteOps final : TypeOps {
    Value get(const void* address) const override;
    std::string set(void* address, const Value& value) const override;
};

// Keeps an ops object for the life of the process (reflection tables are built once per class).
const TypeOps* keepTypeOps(std::unique_ptr<TypeOps> ops);

} // namespace detail

template <class T, class G, class S> void addProperty(ClassInfo& info, std::string name, G getter, S setter) {
    using V = std::remove_cvref_t<std::invoke_result_t<G, const T*>>;
    // Each property has its own getter pair, so its ops object is owned by the table store.
    const TypeOps* ops =
        detail::keepTypeOps(std::make_unique<detail::PropertyOps<T, V, G, S>>(getter, setter));
    info.fields.push_back({std::move(name), ops, [](void* self) -> void* { return self; }});
}

// The component's own switch as the field "enabled".
template <class T> void addEnabledProperty(ClassInfo& info) {
    bool (T::*getter)() const = &T::enabled;
    void (T::*setter)(bool) = &T::setEnabled;
    addProperty<T>(info, "enabled", getter, setter);
}

// A SpritePtr member as a field that reads as the sprite's name.
template <class T> void addSpriteField(ClassInfo& info, std::string name, SpritePtr T::*member) {
    static const detail::SpriteOps ops;
    info.fields.push_back(
        {std::move(name), &ops, [member](void* self) -> void* { return &(static_cast<T*>(self)->*member); }});
}

// Adds every ui widget's table to ClassRegistry (so the driver can name them without an instance).
void registerUi();

} // namespace platform
