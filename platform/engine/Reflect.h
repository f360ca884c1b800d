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
// Fields backed by a getter and a setter are the `property` step; a write by name then takes the
// same path as game code.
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

#include "platform/base/Result.h"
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
    // Writes the value when it fits the field; the error says what was wrong and changes nothing.
    virtual Result<void> set(void* address, const Value& value) const { return Error{"field is read-only"}; }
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
    // Converts the arguments and calls; an error (and no call) when they do not fit.
    std::function<Result<Value>(void* self, const ValueList& args)> call;
};

struct ClassInfo {
    std::string name;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;
    // Turns a Component* of this class into the self pointer the accessors expect (null for
    // non-components).
    void* (*fromComponent)(Component*) = nullptr;
    // The class's process-wide state: its static fields, and statics kept for saving only
    // (Reflect::staticState). Each saves the value it holds now and returns what puts it back.
    std::vector<std::function<std::function<void()>()>> statics;

    static constexpr int anyArity = -1;

    const FieldInfo* field(std::string_view name) const;
    const OpInfo* op(std::string_view name) const;
    // Follows a dotted path ("cardsInventoryItems.3.id") from self.
    Place resolve(void* self, std::string_view path) const;

    // The one lookup of operations by name that buttons, animation events, tweens and the driver
    // share: the operation, or an error that says what is wrong ("Menu has no operation \"x\"",
    // "\"add\" takes 2 argument(s), 1 given").
    Result<const OpInfo*> resolveOp(std::string_view name, int arity = anyArity) const;
    // The self pointer of a component of this class, or an error for a table of a non-component.
    Result<void*> selfOf(Component& component) const;
    // Resolves and calls on a component in one step.
    Result<Value> call(Component& component, std::string_view name, const ValueList& args) const;
};

// Classes reachable by name without an instance ({"static":"PlayerInfo"}) and components found
// by type name. Registration is explicit (each folder has its register…() call) so that nothing depends
// on static initialisers inside static libraries.
class ClassRegistry {
  public:
    static void add(const ClassInfo& info);
    static const ClassInfo* find(std::string_view name);
    // Saves the statics of every registered class; calling the result puts each back as it was.
    // Two processes' worth of game in one (the duel's scene tests) swap them this way.
    static std::function<void()> saveStatics();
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
Error expectError(const char* what, const Value& got);

struct Limits {
    double min, max;
};
template <class T> constexpr Limits integralLimits() {
    if constexpr (std::is_enum_v<T>)
        return integralLimits<std::underlying_type_t<T>>();
    else
        return {static_cast<double>(std::numeric_limits<T>::min()),
                static_cast<double>(std::numeric_limits<T>::max())};
}
// A number with no fractional part inside the limits: 3 and 3.0 fit an integer, 2.5 does not.
Result<std::int64_t> wholeNumber(const Value& value, Limits limits);

template <class T> const TypeOps* typeOps();

template <class T> struct ScalarOps final : TypeOps {
    Value get(const void* address) const override {
        const T& v = *static_cast<const T*>(address);
        if constexpr (std::is_enum_v<T>)
            return Value(static_cast<std::int64_t>(v));
        else
            return Value(v);
    }
    Result<void> set(void* address, const Value& value) const override {
        T& v = *static_cast<T*>(address);
        if constexpr (std::is_same_v<T, bool>) {
            if (!value.isBool() && !value.isNumber())
                return expectError("a boolean", value);
            v = value.asBool();
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (!value.isString())
                return expectError("a string", value);
            v = value.asString();
        } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
            ZV_TRY_ASSIGN(n, wholeNumber(value, integralLimits<T>()));
            v = static_cast<T>(n);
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
    Result<void> set(void* a, const Value& v) const override;
};
struct Vec3Ops final : TypeOps {
    Value get(const void* a) const override;
    Result<void> set(void* a, const Value& v) const override;
};
struct ColorOps final : TypeOps {
    Value get(const void* a) const override;
    Result<void> set(void* a, const Value& v) const override;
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
    Result<void> set(void* address, const Value& value) const override {
        T* self = static_cast<T*>(address);
        V v = (self->*getter)();
        ZV_TRY(typeOps<V>()->set(&v, value));
        (self->*setter)(v);
        return {};
    }
};

// Keeps an ops object for the life of the process (reflection tables are built once per class).
const TypeOps* keepTypeOps(std::unique_ptr<TypeOps> ops);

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

// Converting operation arguments: the same checks as a field write.
template <class A> Result<void> fromValue(const Value& v, A& out) {
    using U = std::remove_cvref_t<A>;
    static_assert(std::is_arithmetic_v<U> || std::is_enum_v<U> || std::is_same_v<U, std::string>,
                  "operation argument type not supported by reflection");
    return ScalarOps<U>().set(&out, v);
}

template <class A> Result<void> argument(const Value& v, A& out, std::size_t index) {
    auto fit = fromValue(v, out);
    if (!fit.ok())
        return Error{"argument " + std::to_string(index + 1) + ": " + fit.message()};
    return {};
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
Result<Value> invoke(const F& f, Self* self, const ValueList& args, std::index_sequence<I...>) {
    if (args.size() != sizeof...(Args))
        return Error{"takes " + std::to_string(sizeof...(Args)) + " argument(s), " +
                     std::to_string(args.size()) + " given"};
    std::tuple<std::remove_cvref_t<Args>...> converted;
    Result<void> fit;
    ((fit.ok() ? (void)(fit = argument(args[I], std::get<I>(converted), I)) : (void)0), ...);
    if (!fit.ok())
        return fit.error();
    if constexpr (std::is_void_v<R>) {
        std::invoke(f, self, std::get<I>(converted)...);
        return Value();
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
    // A field whose reads and writes go through the given ops (a sprite read as its name).
    template <class F> Reflect& field(std::string name, F T::*member, const TypeOps* ops) {
        m_info.fields.push_back({std::move(name), ops, [member](void* self) -> void* {
                                     return &(static_cast<T*>(self)->*member);
                                 }});
        return *this;
    }
    // A field backed by a getter and a setter, so that a write by name (the driver's "set", a
    // tween) takes the same path as game code: clamping, events, refreshing what depends on it.
    template <class G, class S> Reflect& property(std::string name, G getter, S setter) {
        using V = std::remove_cvref_t<std::invoke_result_t<G, const T*>>;
        // Each property has its own accessor pair, so its ops object is kept by the table store.
        const TypeOps* ops =
            detail::keepTypeOps(std::make_unique<detail::PropertyOps<T, V, G, S>>(getter, setter));
        m_info.fields.push_back({std::move(name), ops, [](void* self) -> void* { return self; }});
        return *this;
    }
    // A component's own switch as the field "enabled".
    Reflect& enabledProperty() {
        bool (T::*getter)() const = &T::enabled;
        void (T::*setter)(bool) = &T::setEnabled;
        return property("enabled", getter, setter);
    }
    // A static field (PlayerInfo's record, a static flag of a controller).
    template <class F> Reflect& staticField(std::string name, F* address) {
        m_info.fields.push_back(
            {std::move(name), detail::typeOps<F>(), [address](void*) -> void* { return address; }});
        return staticState(address);
    }
    // A static of the class that no table shows (a raw pointer the driver must not follow), saved
    // and restored with its static fields.
    template <class F> Reflect& staticState(F* address) {
        static_assert(std::is_copy_assignable_v<F>, "a static that is saved must be copyable");
        m_info.statics.push_back([address] {
            return std::function<void()>([address, saved = F(*address)] { *address = saved; });
        });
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
        info.call = [fn](void*, const ValueList& args) -> Result<Value> {
            auto bound = [fn](void*, Args... a) { return fn(a...); };
            return detail::invoke<decltype(bound), void, R, Args...>(bound, nullptr, args,
                                                                     std::index_sequence_for<Args...>{});
        };
        m_info.ops.push_back(std::move(info));
        return *this;
    }

    ClassInfo build() { return std::move(m_info); }

  private:
    template <class R, class... Args, class M> void addOp(std::string name, M method) {
        OpInfo info{std::move(name), static_cast<int>(sizeof...(Args)), {}};
        info.call = [method](void* self, const ValueList& args) -> Result<Value> {
            return detail::invoke<M, T, R, Args...>(method, static_cast<T*>(self), args,
                                                    std::index_sequence_for<Args...>{});
        };
        m_info.ops.push_back(std::move(info));
    }

    ClassInfo m_info;
};

// Calls an operation by name on a component (its own table); the error says what went wrong.
Result<Value> callOperation(Component& target, std::string_view name, const ValueList& args);

} // namespace platform
