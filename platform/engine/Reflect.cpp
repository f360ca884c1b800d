/*
 * Looks up fields and operations by name in a class's table, and checks loosely typed values
 * before they become typed writes or calls. A field path is walked segment by segment, each step
 * giving an address and the ops that can read, write or descend from it. A call passes through
 * lookup, arity check, self pointer and argument conversion, and the first failure comes back as
 * an error. Lookup by class name and the saving of statics share one process-wide registry, so a
 * class must be added before either can reach it.
 */
#include "platform/engine/Reflect.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"

namespace platform {

namespace {
// A name in double quotes, for messages. Built by appending: GCC 12 warns (-Wrestrict) on every
// `"literal" + std::string(...)`, a false report on the standard library's insert.
std::string quoted(std::string_view name) {
    std::string text(1, '"');
    text.append(name);
    text.push_back('"');
    return text;
}
} // namespace

// Linear scan in table order: the first of two equal names wins. The result points into the
// table's vector, so it holds while the table is alive and unchanged.
const FieldInfo* ClassInfo::field(std::string_view name) const {
    for (auto& f : fields)
        if (f.name == name)
            return &f;
    return nullptr;
}

const OpInfo* ClassInfo::op(std::string_view name) const {
    for (auto& o : ops)
        if (o.name == name)
            return &o;
    return nullptr;
}

Place ClassInfo::resolve(void* self, std::string_view path) const {
    std::size_t dot = path.find('.');
    const FieldInfo* f = field(path.substr(0, dot));
    if (!f)
        return {};
    Place place{f->address(self), f->type};
    // For "items.3.id" the first segment gives the field, then this loop asks for "3" and "id". An
    // empty place ends the walk early, so a bad segment in the middle yields an empty result and
    // not a null dereference.
    while (dot != std::string_view::npos && place) {
        std::size_t next = path.find('.', dot + 1);
        std::string_view segment =
            path.substr(dot + 1, next == std::string_view::npos ? std::string_view::npos : next - dot - 1);
        place = place.type->child(place.address, segment);
        dot = next;
    }
    return place;
}

Result<const OpInfo*> ClassInfo::resolveOp(std::string_view name, int arity) const {
    const OpInfo* found = op(name);
    if (!found)
        return Error{this->name + " has no operation " + quoted(name)};
    // With anyArity the count goes unchecked here, which suits a caller that has no arguments yet.
    if (arity != anyArity && found->arity != arity)
        return Error{quoted(name) + " takes " + std::to_string(found->arity) + " argument(s), " +
                     std::to_string(arity) + " given"};
    return found;
}

Result<void*> ClassInfo::selfOf(Component& component) const {
    if (!fromComponent)
        return Error{name + " is not a component"};
    return fromComponent(&component);
}

Result<Value> ClassInfo::call(Component& component, std::string_view name, const ValueList& args) const {
    ZV_TRY_ASSIGN(found, resolveOp(name, static_cast<int>(args.size())));
    ZV_TRY_ASSIGN(self, selfOf(component));
    auto result = found->call(self, args);
    // Adds the operation's name to a conversion error, giving for example "add": argument 1:
    // expected a number, got a string.
    if (!result.ok())
        return Error{quoted(name) + ": " + result.message()};
    return result;
}

namespace {
// Built on first use, so it exists however early a class is added. The transparent std::less<>
// lets find() take a string_view without building a string.
std::map<std::string, const ClassInfo*, std::less<>>& registry() {
    static std::map<std::string, const ClassInfo*, std::less<>> s_registry;
    return s_registry;
}
} // namespace

// Keeps the pointer, not a copy, so the table must outlive its registration. A second table with
// the same name replaces the first.
void ClassRegistry::add(const ClassInfo& info) {
    registry()[info.name] = &info;
}

const ClassInfo* ClassRegistry::find(std::string_view name) {
    auto it = registry().find(name);
    return it == registry().end() ? nullptr : it->second;
}

std::function<void()> ClassRegistry::saveStatics() {
    std::vector<std::function<void()>> restores;
    // Calling save() copies the value now; the function it returns writes that copy back later.
    // Classes added after this point are not covered.
    for (const auto& [name, info] : registry())
        for (const auto& save : info->statics)
            restores.push_back(save());
    return [restores = std::move(restores)] {
        for (const auto& restore : restores)
            restore();
    };
}

std::string pathOf(const GameObject* object) {
    return object ? object->path() : std::string();
}
std::string pathOf(const Component* component) {
    return component ? component->gameObject().path() : std::string();
}

Result<Value> callOperation(Component& target, std::string_view name, const ValueList& args) {
    return target.reflection().call(target, name, args);
}

namespace detail {

bool parseIndex(std::string_view segment, std::size_t& index) {
    if (segment.empty())
        return false;
    auto [end, ec] = std::from_chars(segment.data(), segment.data() + segment.size(), index);
    // The end test rejects trailing characters: "3x" parses as 3 but stops early.
    return ec == std::errc() && end == segment.data() + segment.size();
}

// The vector may move its unique_ptrs as it grows, but the ops objects stay put, so pointers
// handed out earlier remain valid.
const TypeOps* keepTypeOps(std::unique_ptr<TypeOps> ops) {
    static std::vector<std::unique_ptr<TypeOps>> kept;
    kept.push_back(std::move(ops));
    return kept.back().get();
}

Result<std::int64_t> wholeNumber(const Value& value, Limits limits) {
    if (!value.isNumber())
        return expectError("a number", value);
    if (value.isInt()) {
        // Only the comparison goes through double; n itself is returned untouched, so integers
        // beyond 2^53 keep their exact value. With limits 0…255, 300 is refused.
        std::int64_t n = value.asInt();
        if (static_cast<double>(n) < limits.min || static_cast<double>(n) > limits.max)
            return Error{"value out of range"};
        return n;
    }
    double d = value.asDouble();
    // NaN and infinities are refused here, before the range test, as is 2.5, since its trunc is 2.
    if (!std::isfinite(d) || d != std::trunc(d)) {
        char shown[32];
        std::snprintf(shown, sizeof shown, "%g", d);
        return Error{std::string("expected a whole number, got ") + shown};
    }
    // The second test keeps the conversion defined for the widest fields (2^63 does not fit).
    if (d < limits.min || d > limits.max || d < -0x1p63 || d >= 0x1p63)
        return Error{"value out of range"};
    return static_cast<std::int64_t>(d);
}

Error expectError(const char* what, const Value& got) {
    const char* kind = got.isNull()     ? "null"
                       : got.isBool()   ? "a boolean"
                       : got.isNumber() ? "a number"
                       : got.isString() ? "a string"
                                        : "a list";
    return Error{std::string("expected ") + what + ", got " + kind};
}

namespace {
// The setters call this before at(), which does no checks of its own. A wrong length or a
// non-number is therefore refused before the target is touched.
bool numbers(const Value& v, std::size_t n) {
    if (!v.isList() || v.asList().size() != n)
        return false;
    for (auto& e : v.asList())
        if (!e.isNumber())
            return false;
    return true;
}
float at(const Value& v, std::size_t i) {
    return static_cast<float>(v.asList()[i].asDouble());
}
} // namespace

Value Vec2Ops::get(const void* a) const {
    auto& v = *static_cast<const Vec2*>(a);
    return ValueList{v.x, v.y};
}
Result<void> Vec2Ops::set(void* a, const Value& v) const {
    if (!numbers(v, 2))
        return Error{"expected [x, y]"};
    *static_cast<Vec2*>(a) = {at(v, 0), at(v, 1)};
    return {};
}
Value Vec3Ops::get(const void* a) const {
    auto& v = *static_cast<const Vec3*>(a);
    return ValueList{v.x, v.y, v.z};
}
Result<void> Vec3Ops::set(void* a, const Value& v) const {
    if (!numbers(v, 3))
        return Error{"expected [x, y, z]"};
    *static_cast<Vec3*>(a) = {at(v, 0), at(v, 1), at(v, 2)};
    return {};
}
Value ColorOps::get(const void* a) const {
    auto& c = *static_cast<const Color*>(a);
    return ValueList{c.r, c.g, c.b, c.a};
}
Result<void> ColorOps::set(void* a, const Value& v) const {
    if (!numbers(v, 4))
        return Error{"expected [r, g, b, a]"};
    *static_cast<Color*>(a) = {at(v, 0), at(v, 1), at(v, 2), at(v, 3)};
    return {};
}

} // namespace detail
} // namespace platform
