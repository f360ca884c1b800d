/*
 * Holds one of six kinds of data in a variant and reads it back through accessors that return a
 * neutral value, not an exception, when the kind does not fit. Integers are stored as 64 bits and
 * floats as double, so readers deal with one type for each.
 */
#pragma once
// A dynamic value: what reflection reads from fields, passes to operations and what the driver
// turns into JSON. References to objects and components read as the object's path.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace platform {

struct Value;
using ValueList = std::vector<Value>;

struct Value {
    // The is... checks below compare positions in this list, so reordering it means changing them
    // too.
    std::variant<std::monostate, bool, std::int64_t, double, std::string, ValueList> data;

    Value() = default;
    Value(bool v) : data(v) {}
    Value(int v) : data(static_cast<std::int64_t>(v)) {}
    Value(std::int64_t v) : data(v) {}
    Value(float v) : data(static_cast<double>(v)) {}
    Value(double v) : data(v) {}
    // Without this overload a string literal would pick the bool constructor, as pointer to bool
    // is a built-in conversion.
    Value(const char* v) : data(std::string(v)) {}
    Value(std::string v) : data(std::move(v)) {}
    Value(ValueList v) : data(std::move(v)) {}

    bool isNull() const { return data.index() == 0; }
    bool isBool() const { return data.index() == 1; }
    bool isInt() const { return data.index() == 2; }
    bool isFloat() const { return data.index() == 3; }
    bool isNumber() const { return isInt() || isFloat(); }
    bool isString() const { return data.index() == 4; }
    bool isList() const { return data.index() == 5; }

    bool asBool() const { return isBool() ? std::get<bool>(data) : isNumber() && asDouble() != 0; }
    // Fractions are cut towards zero (-2.9 gives -2); a bool reads as 0, even when true.
    std::int64_t asInt() const {
        return isInt()     ? std::get<std::int64_t>(data)
               : isFloat() ? static_cast<std::int64_t>(std::get<double>(data))
                           : 0;
    }
    double asDouble() const {
        return isFloat() ? std::get<double>(data)
               : isInt() ? static_cast<double>(std::get<std::int64_t>(data))
                         : 0.0;
    }
    const std::string& asString() const;
    const ValueList& asList() const;

    // The kinds must match as well: Value(1) and Value(1.0) are not equal.
    friend bool operator==(const Value&, const Value&) = default;
};

} // namespace platform
