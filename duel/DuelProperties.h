#pragma once
// The property catalogue of a duel: every room and player key the duel writes or reads, with its
// value type, plus the room settings and the typed helpers that read and write them. The two
// members of a duel never message each other; everything they agree on travels through these keys.
//
// A value is exactly one of int32, float32 or string, and each key has one type. A key read with
// another type than its own is a protocol fault of the writer: `get` reads it as absent and
// `getOr` logs one line and uses the fallback, so a misbehaving peer never stops the game.
//
// Index: value types | keys | room settings | reading | writing | the score.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "nexo/protocol/Result.h"

namespace platform {
class RoomClient;
}

namespace zarvello::duel {

// ---- value types ------------------------------------------------------------------------------
// The room service's own value, table and write types (the same std types, so they pass as they are).
using PropertyValue = std::variant<std::int32_t, float, std::string>;
using PropertyTable = std::map<std::string, PropertyValue>;
using Property = std::pair<std::string, PropertyValue>;
using PropertyWrite = std::vector<Property>;

// A key with its value type: `read(table, StartTime)` is a float or nothing.
template <class T> struct Key {
    std::string_view name;
    std::string str() const { return std::string(name); }
    // One entry of a write: WinCoins(100).
    Property operator()(T value) const { return {std::string(name), PropertyValue(std::move(value))}; }
};

// ---- keys -------------------------------------------------------------------------------------
// Room table.
inline constexpr Key<std::int32_t> WinCoins{"WinCoins"}; // the entry fee; the matchmaking filter
inline constexpr Key<float> StartTime{"StartTime"};      // server time the start countdown begins
inline constexpr Key<std::int32_t> CardId{"CardId"};     // the card to deal, 0 … cardCount − 1
inline constexpr Key<float> ReplayGame{"ReplayGame"};    // server time the restart countdown begins

// Player tables (each member's own).
inline constexpr Key<std::int32_t> ImageId{"ImageId"};           // avatar index; 6 = social photo
inline constexpr Key<std::string> FlagName{"FlagName"};          // flag code, may be empty
inline constexpr Key<std::int32_t> XP{"XP"};                     // player level
inline constexpr Key<std::string> FB{"FB"};                      // authenticated user id
inline constexpr Key<std::int32_t> Score{"score"};               // cards won in this match
inline constexpr Key<std::int32_t> CardAchieved{"CardAchieved"}; // 1: a claim not handled yet
inline constexpr Key<std::int32_t> Rematch{"Rematch"};           // 1: asked for or accepted
inline constexpr Key<std::int32_t> Scored{"scored"};             // always 0, written on leaving
inline constexpr Key<std::int32_t> ChatMessage{"chatMessage"};   // always 1, with chatId
inline constexpr Key<std::int32_t> ChatId{"chatId"};
inline constexpr Key<std::int32_t> EmoteMessage{"emoteMessage"}; // always 1, with emoteId
inline constexpr Key<std::int32_t> EmoteId{"emoteId"};

// ---- room settings ----------------------------------------------------------------------------
inline constexpr std::string_view appVersion = "0.1.5";
inline constexpr std::int32_t maxPlayers = 2;
inline constexpr std::int32_t playerTtlMs = 5000;
inline constexpr std::int32_t emptyRoomTtlMs = 60000;
// "CardId" values are drawn from 0 to cardCount − 1.
inline constexpr std::int32_t cardCount = 20;
// "ImageId" of a player who shows its social-network photo.
inline constexpr std::int32_t socialPhotoImageId = 6;

// ---- reading ----------------------------------------------------------------------------------
// The value of `key` in a table, or null when it is absent or holds another type.
template <class T> const T* get(const PropertyTable& table, Key<T> key) {
    auto it = table.find(std::string(key.name));
    return it == table.end() ? nullptr : std::get_if<T>(&it->second);
}
// The value of `key` in a write or notification (its last entry), or null.
template <class T> const T* get(const PropertyWrite& changed, Key<T> key) {
    for (auto it = changed.rbegin(); it != changed.rend(); ++it)
        if (it->first == key.name)
            return std::get_if<T>(&it->second);
    return nullptr;
}
// Whether a write or notification names `key` (whatever its value).
bool names(const PropertyWrite& changed, std::string_view key);
template <class T> bool names(const PropertyWrite& changed, Key<T> key) {
    return names(changed, key.name);
}

// The value, or `fallback` when absent; a value of another type also gives `fallback` and logs
// "duel: <where> holds \"<key>\" as <type>, expected <type>".
std::int32_t getOr(const PropertyTable& table, Key<std::int32_t> key, std::int32_t fallback,
                   std::string_view where);
float getOr(const PropertyTable& table, Key<float> key, float fallback, std::string_view where);
std::string getOr(const PropertyTable& table, Key<std::string> key, const std::string& fallback,
                  std::string_view where);

// "int", "float" or "string".
const char* typeName(const PropertyValue& value);

// Server time narrowed to float32, as every time key holds it.
inline float narrowTime(double serverSeconds) {
    return static_cast<float>(serverSeconds);
}

// ---- writing ----------------------------------------------------------------------------------
// The local player's four profile keys, written in one call when a stake is chosen.
PropertyWrite profileWrite(std::int32_t imageId, const std::string& flagName, std::int32_t level,
                           const std::string& userId);

// ---- the score --------------------------------------------------------------------------------
// A member's "score", 0 when absent (or of another type, logged).
std::int32_t getScore(const PropertyTable& memberTable);
// Writes "score" into the table of `actor`. Refused, with the cause, when the client cannot send it.
nexo::Result<void> setScore(platform::RoomClient& room, std::int32_t actor, std::int32_t score);
// Reads the score the local copy holds, adds `n` and writes the sum. Not atomic: only a table's
// owner adds to it.
nexo::Result<void> addScore(platform::RoomClient& room, std::int32_t actor, const PropertyTable& memberTable,
                            std::int32_t n);

} // namespace zarvello::duel
