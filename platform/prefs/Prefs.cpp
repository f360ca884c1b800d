/*
 * Turns a concrete store's raw find() into typed reads that fall back to the caller's default, and
 * lists the keys of its snapshot().
 */
#include "platform/prefs/Prefs.h"

#include "platform/engine/Log.h"

#include <limits>

namespace platform {

std::int32_t Prefs::getInt(std::string_view key, std::int32_t defaultValue) const {
    const PrefValue* value = find(key);
    if (!value)
        return defaultValue;
    // The kind is tested first because std::get below throws when the variant holds the other
    // alternative.
    if (std::holds_alternative<std::string>(*value)) {
        debugLog("prefs: \"" + std::string(key) + "\" holds a string, not an integer; using the default " +
                 std::to_string(defaultValue));
        return defaultValue;
    }
    std::int64_t number = std::get<std::int64_t>(*value);
    // Compared while still 64 bits wide: 2147483648 is one past the maximum and gives the default,
    // whereas narrowing first would hide the overflow.
    if (number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max()) {
        debugLog("prefs: \"" + std::string(key) + "\" holds " + std::to_string(number) +
                 ", outside the 32-bit range; using the default " + std::to_string(defaultValue));
        return defaultValue;
    }
    return static_cast<std::int32_t>(number);
}

std::string Prefs::getString(std::string_view key, std::string_view defaultValue) const {
    const PrefValue* value = find(key);
    if (!value)
        return std::string(defaultValue);
    if (const auto* text = std::get_if<std::string>(value))
        return *text;
    debugLog("prefs: \"" + std::string(key) + "\" holds an integer, not a string; using the default \"" +
             std::string(defaultValue) + "\"");
    return std::string(defaultValue);
}

std::vector<std::string> Prefs::allKeys() const {
    std::vector<std::string> keys;
    // The loop keeps the returned temporary map alive until it ends; the keys are copied out in
    // sorted order.
    for (auto& [key, value] : snapshot())
        keys.push_back(key);
    return keys;
}

} // namespace platform
