#pragma once
// The room-synchronised countdowns. The master client writes the service's server time into a room
// property; every member's countdown sees the change, counts `Countdown` seconds from that server
// time, shows "Game starts in N seconds" and, at zero, tells its subscribers once. Members compare
// against the same server clock, so they expire together however late each got the property; a
// member that is already past the end expires in its first frame.
//
// Two uses, one behaviour:
// - StartCountdownTimer, the lobby's start countdown on "StartTime" (its running flag is its own);
// - MultiplayerCountdownTimer, the duel scene's restart countdown on "ReplayGame", whose running
//   flag `isTimerRunning` and expiry notification are static: the duel controller clears the flag at
//   game over. A destroyed component clears it too (leaving the duel scene mid-countdown), so the
//   next duel scene's countdown does not expire in its first frame.

#include <functional>
#include <memory>
#include <string>

#include "nexo/protocol/RoomModel.h"
#include "platform/engine/Component.h"
#include "platform/engine/Connection.h"
#include "platform/engine/SubscriberList.h"

namespace platform {
class Text;
class RoomClient;
} // namespace platform

namespace zarvello {

// The expiry notification's handler type: no arguments, no result.
using CountdownTimerHasBeenExpired = std::function<void()>;
using CountdownExpiryList = platform::SubscriberList<CountdownTimerHasBeenExpired>;
using CountdownExpiry = std::shared_ptr<CountdownExpiryList>;

class CountdownTimerBase : public platform::Component, public nexo::ClientListener {
  public:
    float startTime = 0;            // server time read from the property, seconds
    platform::Text* Text = nullptr; // where the remaining time is shown
    float Countdown = 5;            // seconds

    void onStart() override;
    void onEnable() override;
    void onDisable() override;
    void update() override;
    void onRoomPropertiesChanged(const nexo::PropertyList& changed) override;

    // "Game starts in N seconds", N the remaining seconds to the nearest whole number.
    static std::string countdownText(float remaining);

  protected:
    virtual const char* key() const = 0;
    virtual bool& running() = 0;
    virtual CountdownExpiryList& expiry() = 0;
    virtual void logPropsChanged(bool keyPresent) {}

  private:
    platform::ScopedConnection m_room;
};

// The lobby's start countdown ("StartTime"). The lobby subscribes to OnCountdownTimerHasBeenExpired.
class StartCountdownTimer final : public CountdownTimerBase {
  public:
    static constexpr const char* CountdownStartTime = "StartTime";
    bool isTimerRunning = false;
    // Subscribe with OnCountdownTimerHasBeenExpired->connect(handler); keep the connection.
    CountdownExpiry OnCountdownTimerHasBeenExpired = CountdownExpiryList::make();

    const platform::ClassInfo& reflection() const override;

  protected:
    const char* key() const override { return CountdownStartTime; }
    bool& running() override { return isTimerRunning; }
    CountdownExpiryList& expiry() override { return *OnCountdownTimerHasBeenExpired; }
};

// The duel scene's restart countdown ("ReplayGame").
class MultiplayerCountdownTimer final : public CountdownTimerBase {
  public:
    static constexpr const char* CountdownStartTime = "ReplayGame";
    static inline bool isTimerRunning = false;
    static CountdownExpiryList& OnCountdownTimerHasBeenExpired();

    void onDestroy() override;
    const platform::ClassInfo& reflection() const override { return table(); }
    static const platform::ClassInfo& table();

  protected:
    const char* key() const override { return CountdownStartTime; }
    bool& running() override { return isTimerRunning; }
    CountdownExpiryList& expiry() override { return OnCountdownTimerHasBeenExpired(); }
    void logPropsChanged(bool keyPresent) override;
};

} // namespace zarvello
