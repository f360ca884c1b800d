/*
 * Turns a server time found in a room property change into a countdown that is worked out afresh
 * each frame. The property callback stores the start and raises the running flag; update() writes
 * the text and, when nothing remains, lowers the flag, clears the text and calls the subscribers.
 * Key, flag and subscriber list come through virtual accessors, so the same code serves a flag
 * held per object and one shared by the class. Changes are heard only between onEnable() and
 * onDisable().
 */
#include "duel/MultiplayerCountdownTimer.h"

#include <cmath>

#include "duel/DuelProperties.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/room/RoomClient.h"
#include "platform/ui/Text.h"

namespace zarvello {

// lround takes halves away from zero: 4.5 reads as 5, and 0.4 reads as 0 shortly before the
// expiry.
std::string CountdownTimerBase::countdownText(float remaining) {
    return "Game starts in " + std::to_string(std::lround(remaining)) + " seconds";
}

void CountdownTimerBase::onStart() {
    if (!Text)
        platform::debugLog("Reference to 'Text' is not set. Please set a valid reference.");
}

void CountdownTimerBase::onEnable() {
    if (auto* room = platform::roomClient(engine()))
        m_room = room->addListener(*this);
}

void CountdownTimerBase::onDisable() {
    m_room.disconnect();
}

void CountdownTimerBase::onRoomPropertiesChanged(const nexo::PropertyList& changed) {
    const duel::Key<float> property{key()};
    bool present = duel::names(changed, property);
    logPropsChanged(present);
    if (!present)
        return;
    const float* value = duel::get(changed, property);
    // A value of another type leaves startTime and the flag as they were, so a countdown already
    // under way goes on.
    if (!value) {
        platform::debugLog(std::string("duel: \"") + key() + "\" is not a float; the countdown ignores it");
        return;
    }
    running() = true;
    // A further write during a run moves the start, and the count begins again from the new time.
    startTime = *value;
}

void CountdownTimerBase::update() {
    if (!running())
        return;
    auto* room = platform::roomClient(engine());
    float now = duel::narrowTime(room ? room->serverTime() : 0.0);
    // With a start of 100 and a Countdown of 5, a clock at 103.2 leaves 1.8 and shows 2; at 105
    // nothing is left and it expires.
    float remaining = Countdown - (now - startTime);
    if (Text)
        Text->text = countdownText(remaining);
    if (remaining > 0)
        return;
    // Lowered before the handlers run, so a handler that raises the flag again is not overruled
    // afterwards.
    running() = false;
    if (Text)
        Text->text.clear();
    expiry().forEach([](const CountdownTimerHasBeenExpired& handler) { handler(); });
}

const platform::ClassInfo& StartCountdownTimer::reflection() const {
    using C = StartCountdownTimer;
    static const platform::ClassInfo info =
        platform::Reflect<C>("StartCountdownTimer")
            .field("isTimerRunning", &C::isTimerRunning)
            .field("startTime", static_cast<float C::*>(&CountdownTimerBase::startTime))
            .field("Countdown", static_cast<float C::*>(&CountdownTimerBase::Countdown))
            .field("Text", static_cast<platform::Text * C::*>(&CountdownTimerBase::Text))
            .build();
    return info;
}

CountdownExpiryList& MultiplayerCountdownTimer::OnCountdownTimerHasBeenExpired() {
    // Created at the first call and shared by each instance, so the list outlives any one duel
    // scene.
    static const CountdownExpiry list = CountdownExpiryList::make();
    return *list;
}

void MultiplayerCountdownTimer::logPropsChanged(bool keyPresent) {
    platform::debugLog("Room props changed, countdown");
    if (keyPresent)
        platform::debugLog("Room props changed, start game");
}

// Leaving the duel scene mid-countdown must not leave the shared flag set: the next duel scene's
// countdown (whose startTime is 0) would otherwise expire in its first frame and restart a match.
void MultiplayerCountdownTimer::onDestroy() {
    isTimerRunning = false;
}

const platform::ClassInfo& MultiplayerCountdownTimer::table() {
    using C = MultiplayerCountdownTimer;
    static const platform::ClassInfo info =
        platform::Reflect<C>("MultiplayerCountdownTimer")
            .staticField("isTimerRunning", &C::isTimerRunning)
            .field("startTime", static_cast<float C::*>(&CountdownTimerBase::startTime))
            .field("Countdown", static_cast<float C::*>(&CountdownTimerBase::Countdown))
            .field("Text", static_cast<platform::Text * C::*>(&CountdownTimerBase::Text))
            .build();
    return info;
}

} // namespace zarvello
