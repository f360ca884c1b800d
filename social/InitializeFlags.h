#pragma once
// The country detection: while the player has no flag, ask the geo-IP service (the geoip.url
// setting) for the country of this device's address and take its flag.
//
// The answer is read as it always was: split at commas, and every piece but the last that holds
// "countryCode": gives the code between its quotes. A code with a flag becomes the player's flag
// and the profile boxes redraw; an answer without one ends the detection until the scene loads
// again. No answer at all (no connection, a failed request) is tried again, one request at a
// time, after 0.2 s, then twice as long each time up to 30 s, so a dead service is not flooded.
// A flag the player picked by hand meanwhile is never overwritten.

#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/PendingCall.h"

namespace platform {
struct GeoIpAnswer;
}

namespace zarvello {

// The pause before each new attempt: 0.2 s, doubling, at most 30 s.
struct RetryDelay {
    static constexpr double first = 0.2;
    static constexpr double longest = 30.0;
    double next = first;
    // The pause to wait now; the following one is twice as long (capped).
    double take();
};

class InitializeFlags final : public platform::Component {
  public:
    std::string webSiteURL;
    std::vector<std::string> items;
    std::string countryName;

    void onCreate() override;
    void onStart() override;
    void onDisable() override { m_call.cancel(); }

    // One detection attempt: asks the service and reads its answer.
    platform::Routine loadTextFromSite();
    // The pause before another attempt.
    platform::Routine waitForSomeTime();
    // The text of `data` after the first `index`, cut before the first colon after it.
    static std::string getRequiredDataString(const std::string& data, const std::string& index);
    // How an answer is read, apart from the profile: its pieces between commas, and the code a
    // piece names ("countryCode": and the value between its quotes; empty when it names none).
    static std::vector<std::string> splitAtCommas(const std::string& text);
    static std::string countryCodeIn(const std::string& piece);

    // Attempts made since the start step; whether the detection is still running.
    int attempts() const { return m_attempts; }
    bool isDetecting() const { return m_detecting; }

    const platform::ClassInfo& reflection() const override;

  private:
    platform::Routine detect();
    void readAnswer(const std::string& text);

    platform::PendingCall m_call;
    bool m_answered = false;
    std::string m_text;
    std::string m_error;
    RetryDelay m_delay;
    bool m_retry = false;
    bool m_detecting = false;
    int m_attempts = 0;
};

} // namespace zarvello
