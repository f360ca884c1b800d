/*
 * Reads typed values out of property tables and builds the entries that go back to the room. The
 * three getOr overloads share one template, readOr, which passes over a missing key silently but
 * logs a value of the wrong type. The score helpers build on this: addScore reads through getScore
 * and sends the sum through setScore.
 */
#include "duel/DuelProperties.h"

#include "platform/engine/Log.h"
#include "platform/room/RoomClient.h"

namespace zarvello::duel {

namespace {

template <class T> const char* expectedName() {
    if constexpr (std::is_same_v<T, std::int32_t>)
        return "int";
    else if constexpr (std::is_same_v<T, float>)
        return "float";
    else
        return "string";
}

template <class T>
T readOr(const PropertyTable& table, Key<T> key, const T& fallback, std::string_view where) {
    auto it = table.find(std::string(key.name));
    if (it == table.end())
        return fallback;
    // No conversion takes place: a float 3.0 stored under an int key gives null here, so it is
    // logged and the fallback is returned.
    if (const T* value = std::get_if<T>(&it->second))
        return *value;
    platform::debugLog("duel: " + std::string(where) + " holds \"" + key.str() + "\" as " +
                       typeName(it->second) + ", expected " + expectedName<T>());
    return fallback;
}

} // namespace

bool names(const PropertyWrite& changed, std::string_view key) {
    for (const auto& entry : changed)
        if (entry.first == key)
            return true;
    return false;
}

std::int32_t getOr(const PropertyTable& table, Key<std::int32_t> key, std::int32_t fallback,
                   std::string_view where) {
    return readOr(table, key, fallback, where);
}
float getOr(const PropertyTable& table, Key<float> key, float fallback, std::string_view where) {
    return readOr(table, key, fallback, where);
}
std::string getOr(const PropertyTable& table, Key<std::string> key, const std::string& fallback,
                  std::string_view where) {
    return readOr(table, key, fallback, where);
}

const char* typeName(const PropertyValue& value) {
    // The cases follow the order of the alternatives in PropertyValue, so a change to that order
    // must be repeated here.
    switch (value.index()) {
    case 0:
        return "int";
    case 1:
        return "float";
    default:
        return "string";
    }
}

PropertyWrite profileWrite(std::int32_t imageId, const std::string& flagName, std::int32_t level,
                           const std::string& userId) {
    return {ImageId(imageId), FlagName(flagName), XP(level), FB(userId)};
}

std::int32_t getScore(const PropertyTable& memberTable) {
    return getOr(memberTable, Score, 0, "a player table");
}

nexo::Result<void> setScore(platform::RoomClient& room, std::int32_t actor, std::int32_t score) {
    return room.setPlayerProperties(actor, {Score(score)});
}

nexo::Result<void> addScore(platform::RoomClient& room, std::int32_t actor, const PropertyTable& memberTable,
                            std::int32_t n) {
    // The sum starts from the table passed in: if it holds 3, two calls with n = 1 both send 4
    // unless the table is updated between them.
    return setScore(room, actor, getScore(memberTable) + n);
}

} // namespace zarvello::duel
