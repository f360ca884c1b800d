#pragma once
// Property values and tables. A value is exactly one of int32, float32 or string; the codec refuses
// anything else (a float64, a bool, a nested map) rather than converting it.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace nexo {

using Value = std::variant<std::int32_t, float, std::string>;

// One write: keys and values in the order the writer gave them. Notifications carry the same list,
// so a receiver sees every written key, also when the value equals the previous one.
using Property = std::pair<std::string, Value>;
using PropertyList = std::vector<Property>;

// A stored table (room or player). Ordered by key; lookups are by exact, case-sensitive key.
using Table = std::map<std::string, Value>;

inline void mergeInto(Table& table, const PropertyList& write) {
    for (const auto& [key, value] : write)
        table.insert_or_assign(key, value);
}

inline const Value* findValue(const Table& table, const std::string& key) {
    auto it = table.find(key);
    return it == table.end() ? nullptr : &it->second;
}

inline const std::int32_t* findInt(const Table& table, const std::string& key) {
    const Value* v = findValue(table, key);
    return v ? std::get_if<std::int32_t>(v) : nullptr;
}
inline const float* findFloat(const Table& table, const std::string& key) {
    const Value* v = findValue(table, key);
    return v ? std::get_if<float>(v) : nullptr;
}
inline const std::string* findString(const Table& table, const std::string& key) {
    const Value* v = findValue(table, key);
    return v ? std::get_if<std::string>(v) : nullptr;
}

// The value of `key` in a write or notification (the last one when written twice), or null.
inline const Value* changedValue(const PropertyList& changed, const std::string& key) {
    for (auto it = changed.rbegin(); it != changed.rend(); ++it)
        if (it->first == key)
            return &it->second;
    return nullptr;
}

} // namespace nexo
