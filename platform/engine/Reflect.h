#pragma once
// Reflection: one table per class, declared next to the class. Buttons, animation events, the value
// tween and the driver reach fields and operations by these names.
//
//   const platform::ClassInfo& GameManager::reflection() const {
//       static const auto info = platform::Reflect<GameManager>("GameManager")
//           .field("timer", &GameManager::timer)
//           .op("hintPowerUpButtonFun", &GameManager::hintPowerUpButtonFun)
//           .build();
//       return info;
//   }
//
// Field types understood: bool, int, float, double, std::string, enums (as ints), Vec2/Vec3/Color,
// pointers to objects and components (read as the object's path), std::vector/std::array of those,
// Ref<T>, and structs that have a `static const ClassInfo& classInfo()` (navigated by dotted paths:
// "cardsInventoryItems.3.id").

#include <array>
#include <charconv>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/Value.h"

namespace platform {

class GameObject;
class Component;
struct ClassInfo;

// A place a field path leads to: an address and how to treat what lies there.
struct TypeOps;
struct Place {
    void* address = nullptr;
    const TypeOps* type = nullptr;
    explicit operator bool() const { return address && type; }
};

struct TypeOps {
    virtual ~TypeOps() = default;
    virtual Value get(const void* address) const = 0;
    // Returns an empty string on success, else what went wrong.
    virtual std::string set(void* address, const Value& value) const { return "field is read-only"; }
    // Navigation into arrays and structs; empty place when there is no such child.
    virtual Place child(void* address, std::string_view segment) const { return {}; }
};

struct FieldInfo {
    std::string name;
    const TypeOps* type = nullptr;
    std::function<void*(void* self)> address; // self is ignored for static fields
};

struct OpInfo {
    std::string name;
    int arity = 0;
    // Converts the arguments; writes into *error and returns null when they do not fit.
    std::function<Value(void* self, const ValueList& args, std::string* error)> call;
};

struct ClassInfo {
    std::string name;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;
    // Turns a Component* of this class into the self pointer the accessors expect (null for
    // non-components).
    void* (*fromComponent)(Component*) = nullptr;

    const FieldInfo* field(std::string_view name) const;
    const OpInfo* op(std::string_view name) const;
    // Follows a dotted path ("cardsInventoryItems.3.id") from self.
    Place resolve(void* self, std::string_view path) const;
};

// Classes reachable by name without an instance ({"static":"PlayerInfo"}) and components found
// by type name. Registration is explicit (each folder has its register…() call) so that nothing depends
// on static initialisers inside static libraries.
class ClassRegistry {
  public:
    static void add(const ClassInfo& info);
    static const ClassInfo* find(std::string_view name);
};

std::string pathOf(const GameObject* object);
std::string pathOf(const Component* component);

namespace detail {

template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T> struct IsArray : std::false_type {};
template <class T, std::size_t N> struct IsArray<std::array<T, N>> : std::true_type {};
template <class T, std::size_t N> struct IsArray<T[N]> : std::true_type {};

template <class T, class = void> struct HasClassInfo : std::false_type {};
template <class T> struct HasClassInfo<T, std::void_t<decltype(T::classInfo())>> : std::true_type {};

template <class T, class = void> struct IsRef : std::false_type {};
template <class T> struct IsRef<T, std::void_t<typename T::RefTarget>> : std::true_type {};

bool parseIndex(std::string_view segment, std::size_t& index);
std::string expectError(const char* what, const Value& got);

template <class T> const TypeOps* typeOps();

template <class T> struct ScalarOps final : TypeOps {
    Value get(const void* address) const override {
        const T& v = *static_cast<const T*>(address);
        if constexpr (std::is_enum_v<T>)
            return Value(static_cast<std::int64_t>(v));
        else
            return Value(v);
    }
    std::string set(void* address, const Value& value) const override {
        T& v = *static_cast<T*>(address);
        if constexpr (std::is_same_v<T, bool>) {
            if (!value.isBool() && !value.isNumber())
                return expectError("a boolean", value);
            v = value.asBool();
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (!value.isString())
                return expectError("a string", value);
            v = value.asString();
        } else if constexpr (std::is_enum_v<T>) {
            if (!value.isNumber())
                return expectError("a number", value);
            v = static_cast<T>(value.asInt());
        } else if constexpr (std::is_integral_v<T>) {
            if (!value.isNumber())
                return expectError("a number", value);
            double d = value.asDouble();
            if (d < static_cast<double>(std::numeric_limits<T>::min()) ||
                d > static_cast<double>(std::numeric_limits<T>::max()))
                return "value out of range";
            v = static_cast<T>(value.isInt() ? value.asInt() : static_cast<std::int64_t>(d));
        } else {
            if (!value.isNumber())
                return expectError("a number", value);
            v = static_cast<T>(value.asDouble());
        }
        return {};
    }
};

struct Vec2Ops final : TypeOps {
    Value get(const void* a) const override;
    std::string set(void* a, const Value& v) const override;
};
struct Vec3Ops final : TypeOps {
    Value get(const void* a) const override;
    std::string set(void* a, const Value& v) const override;
};
struct ColorOps final : TypeOps {
    Value get(const void* a) const override;
    std::string set(void* a, const Value& v) const override;
};
// Pointers to objects and components read as the object's path (the pointer converts to its
// GameObject or Component base, so multiple inheritance is handled).
template <class P> struct PtrOps final : TypeOps {
    Value get(const void* a) const override {
        P p = *static_cast<const P*>(a);
        return p ? Value(pathOf(p)) : Value();
    }
};

template <class C> struct SequenceOps final : TypeOps {
    using Element = std::remove_cvref_t<decltype(std::declval<C&>()[0])>;
    static std::size_t size(const C& c) {
        if constexpr (std::is_array_v<C>)
            return std::extent_v<C>;
        else
            return c.size();
    }
    Value get(const void* address) const override {
        const C& c = *static_cast<const C*>(address);
        ValueList out;
        for (std::size_t i = 0; i < size(c); ++i)
            out.push_back(typeOps<Element>()->get(&c[i]));
        return Value(std::move(out));
    }
    Place child(void* address, std::string_view segment) const override {
        C& c = *static_cast<C*>(address);
        std::size_t index = 0;
        if (!parseIndex(segment, index) || index >= size(c))
            return {};
        return {const_cast<void*>(static_cast<const void*>(&c[index])), typeOps<Element>()};
    }
};

template <class S> struct StructOps final : TypeOps {
    Value get(const void* address) const override {
        // A struct reads as a list of its fields' values, in table order.
        const ClassInfo& info = S::classInfo();
        ValueList out;
        for (auto& f : info.fields)
            out.push_back(f.type->get(f.address(const_cast<void*>(address))));
        return Value(std::move(out));
    }
    Place child(void* address, std::string_view segment) const override {
        const FieldInfo* f = S::classInfo().field(segment);
        if (!f)
            return {};
        return {f->address(address), f->type};
    }
};

template <class R> struct RefOps final : TypeOps {
    Value get(const void* address) const override {
        auto* target = static_cast<const R*>(address)->get();
        return target ? Value(pathOf(target)) : Value();
    }
};

template <class T> const TypeOps* typeOps() {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, Vec2>) {
        static Vec2Ops ops;
        return &ops;
    } else if constexpr (std::is_same_v<U, Vec3>) {
        static Vec3Ops ops;
        return &ops;
    } else if constexpr (std::is_same_v<U, Color>) {
        static ColorOps ops;
        return &ops;
    } else if constexpr (std::is_pointer_v<U>) {
        static PtrOps<U> ops;
        return &ops;
    } else if constexpr (IsVector<U>::value || IsArray<U>::value) {
        static SequenceOps<U> ops;
        return &ops;
    } else if constexpr (HasClassInfo<U>::value) {
        static StructOps<U> ops;
        return &ops;
    } else if constexpr (IsRef<U>::value) {
        static RefOps<U> ops;
        return &ops;
    } else {
        static_assert(std::is_arithmetic_v<U> || std::is_enum_v<U> || std::is_same_v<U, std::string>,
                      "this field type has no reflection support");
        static ScalarOps<U> ops;
        return &ops;
    }
}

// Converting operation arguments.
template <class A> bool fromValue(const Value& v, A& out) {
    using U = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<U, bool>) {
        if (!v.isBool() && !v.isNumber())
            return false;
        out = v.asBool();
    } else if constexpr (std::is_same_v<U, std::string>) {
        if (!v.isString())
            return false;
        out = v.asString();
    } else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>) {
        if (!v.isNumber())
            return false;
        out = static_cast<U>(v.asInt());
    } else if constexpr (std::is_floating_point_v<U>) {
        if (!v.isNumber())
            return false;
        out = static_cast<U>(v.asDouble());
    } else {
        static_assert(sizeof(U) == 0, "operation argument type not supported by reflection");
    }
    return true;
}

template <class R> Value toValue(R&& r) {
    using U = std::remove_cvref_t<R>;
    if constexpr (std::is_enum_v<U>)
        return Value(static_cast<std::int64_t>(r));
    else if constexpr (std::is_pointer_v<U>)
        return r ? Value(pathOf(r)) : Value();
    else
        return Value(std::forward<R>(r));
}

template <class F, class Self, class R, class... Args, std::size_t... I>
Value invoke(const F& f, Self* self, const ValueList& args, std::string* error, std::index_sequence<I...>) {
    std::tuple<std::remove_cvref_t<Args>...> converted;
    bool ok = true;
    ((ok = ok && fromValue(args[I], std::get<I>(converted))), ...);
    if (!ok) {
        *error = "argument of the wrong type";
        return {};
    }
    if constexpr (std::is_void_v<R>) {
        std::invoke(f, self, std::get<I>(converted)...);
        return {};
    } else {
        return toValue(std::invoke(f, self, std::get<I>(converted)...));
    }
}

} // namespace detail

template <class T> class Reflect {
  public:
    explicit Reflect(std::string name) {
        m_info.name = std::move(name);
        if constexpr (std::is_base_of_v<Component, T>)
            m_info.fromComponent = [](Component* c) -> void* { return static_cast<T*>(c); };
    }

    template <class F> Reflect& field(std::string name, F T::*member) {
        m_info.fields.push_back({std::move(name), detail::typeOps<F>(), [member](void* self) -> void* {
                                     return &(static_cast<T*>(self)->*member);
                                 }});
        return *this;
    }
    // A static field (PlayerInfo's record, a static flag of a controller).
    template <class F> Reflect& staticField(std::string name, F* address) {
        m_info.fields.push_back(
            {std::move(name), detail::typeOps<F>(), [address](void*) -> void* { return address; }});
        return *this;
    }
    template <class R, class... Args> Reflect& op(std::string name, R (T::*method)(Args...)) {
        addOp<R, Args...>(std::move(name), method);
        return *this;
    }
    template <class R, class... Args> Reflect& op(std::string name, R (T::*method)(Args...) const) {
        addOp<R, Args...>(std::move(name), method);
        return *this;
    }
    // A static operation (PlayerInfo::SaveValues).
    template <class R, class... Args> Reflect& staticOp(std::string name, R (*fn)(Args...)) {
        OpInfo info{std::move(name), static_cast<int>(sizeof...(Args)), {}};
        info.call = [fn](void*, const ValueList& args, std::string* error) -> Value {
            auto bound = [fn](void*, Args... a) { return fn(a...); };
            return detail::invoke<decltype(bound), void, R, Args...>(bound, nullptr, args, error,
                                                                     std::index_sequence_for<Args...>{});
        };
        m_info.ops.push_back(std::move(info));
        return *this;
    }

    ClassInfo build() { return std::move(m_info); }

  private:
    template <class R, class... Args, class M> void addOp(std::string name, M method) {
        OpInfo info{std::move(name), static_cast<int>(sizeof...(Args)), {}};
        info.call = [method](void* self, const ValueList& args, std::string* error) -> Value {
            return detail::invoke<M, T, R, Args...>(method, static_cast<T*>(self), args, error,
                                                    std::index_sequence_for<Args...>{});
        };
        m_info.ops.push_back(std::move(info));
    }

    ClassInfo m_info;
};

// Calls an operation by name on a component; the error text says what went wrong.
Value callOperation(Component& target, std::string_view name, const ValueList& args, std::string* error);

} // namespace platform
