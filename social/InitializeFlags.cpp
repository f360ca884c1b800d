/*
 * Finds the player's country through the geo-IP service and stores its flag when none is set. The
 * start step launches one routine, detect(), which alternates attempts and pauses until an attempt
 * leaves m_retry false. Within an attempt, the service's callback fills m_text and m_error and
 * then raises m_answered, which the waiting routine polls. A non-empty text goes to readAnswer(),
 * which cuts it into pieces, checks each code found against the known flags, and saves and
 * announces a match.
 */
#include "social/InitializeFlags.h"

#include <algorithm>
#include <cstdio>

#include "core/GameEvents.h"
#include "core/PlayerInfo.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/geoip/GeoIpService.h"
#include "social/CountriesFlags.h"

namespace zarvello {

namespace {
// The quotes and the colon belong to the search text, so what follows a match starts directly at
// the value.
constexpr const char* countryCodeField = "\"countryCode\":";
}

// Returns the current pause and prepares the next: 0.2, 0.4, 0.8 and so on up to 25.6, whose
// double, 51.2, is cut to 30.
double RetryDelay::take() {
    double now = next;
    next = std::min(next * 2, longest);
    return now;
}

void InitializeFlags::onCreate() {
    if (platform::GeoIpService* service = engine().services().geoip)
        webSiteURL = std::string(service->address());
}

void InitializeFlags::onStart() {
    if (!PlayerInfo::flagName.empty())
        return;
    platform::GeoIpService* service = engine().services().geoip;
    // An empty address counts as no service, so no routine starts and no retries run.
    if (!service || service->address().empty()) {
        platform::debugLog("geo-IP: no service address (geoip.url); the flag is not detected");
        return;
    }
    startRoutine(detect());
}

platform::Routine InitializeFlags::detect() {
    m_detecting = true;
    co_await loadTextFromSite();
    while (m_retry) {
        co_await waitForSomeTime();
        co_await loadTextFromSite();
    }
    m_detecting = false;
}

platform::Routine InitializeFlags::loadTextFromSite() {
    // Cleared first so that each early exit below also ends the loop in detect(); only an empty
    // text sets it again.
    m_retry = false;
    // A flag picked by hand while we waited ends the detection: it is never overwritten.
    if (!PlayerInfo::flagName.empty())
        co_return;
    platform::GeoIpService* service = engine().services().geoip;
    if (!service)
        co_return;
    // Reset before the request, otherwise the wait below would end at once on the previous
    // attempt's answer.
    m_answered = false;
    m_text.clear();
    m_error.clear();
    ++m_attempts;
    m_call = service->lookupCountry([this](const platform::GeoIpAnswer& answer) {
        // A failed request leaves the text empty, so it takes the same retry path as a successful
        // but empty answer.
        m_text = answer.ok() ? answer.body : std::string();
        m_error = answer.error;
        m_answered = true;
    });
    co_await platform::WaitUntil{[this] { return m_answered; }};
    if (m_text.empty()) {
        platform::debugLog("noConnection,waiting for connection");
        char pause[32];
        // Reads the coming pause without taking it; waitForSomeTime() takes it afterwards, so the
        // logged and the waited time agree.
        std::snprintf(pause, sizeof pause, "%.1f", m_delay.next);
        platform::debugLog("geo-IP: " + (m_error.empty() ? std::string("an empty answer") : m_error) +
                           "; next attempt in " + pause + " s");
        m_retry = true;
        co_return;
    }
    readAnswer(m_text);
}

platform::Routine InitializeFlags::waitForSomeTime() {
    co_await platform::WaitSeconds{m_delay.take()};
    platform::debugLog("req again text data");
}

std::vector<std::string> InitializeFlags::splitAtCommas(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        // Empty pieces are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty
        // piece.
        pieces.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return pieces;
        start = comma + 1;
    }
}

// For the piece "countryCode":"US" the value is "US" with its quotes, four characters, and
// dropping the first and last leaves US.
std::string InitializeFlags::countryCodeIn(const std::string& piece) {
    if (piece.find(countryCodeField) == std::string::npos)
        return {};
    std::string value = getRequiredDataString(piece, countryCodeField);
    // The value keeps its quotes; too short to have two means there is no code.
    return value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string();
}

void InitializeFlags::readAnswer(const std::string& text) {
    items = splitAtCommas(text);
    platform::debugLog("going with old method");
    // Decided once for the whole answer: a flag set by hand before it came is kept.
    bool mayWrite = PlayerInfo::flagName.empty();
    // Every piece but the last, as the answer has always been read.
    for (std::size_t i = 0; i + 1 < items.size(); ++i) {
        // Skipping other pieces here keeps them from overwriting countryName with an empty string.
        if (items[i].find(countryCodeField) == std::string::npos)
            continue;
        countryName = countryCodeIn(items[i]);
        if (!CountriesFlags::hasFlag(countryName))
            continue;
        platform::debugLog("Flag Found");
        // mayWrite does not change after a write, so if several pieces name codes with flags, the
        // last one stays.
        if (!mayWrite) {
            platform::debugLog("geo-IP: keeping the flag chosen by hand (" + PlayerInfo::flagName + ")");
            continue;
        }
        PlayerInfo::flagName = countryName;
        PlayerInfo::SaveValues();
        // The profile boxes redraw on their next frame (Profile::updateStats).
        engine().events().publish(ProfileChanged{});
    }
}

std::string InitializeFlags::getRequiredDataString(const std::string& data, const std::string& index) {
    std::size_t at = data.find(index);
    if (at == std::string::npos)
        return {};
    std::string rest = data.substr(at + index.size());
    // The search starts behind the index, so the index's own colon does not count: "a:b:c" with
    // index "a:" gives "b".
    std::size_t colon = rest.find(':');
    return colon == std::string::npos ? rest : rest.substr(0, colon);
}

const platform::ClassInfo& InitializeFlags::reflection() const {
    static const platform::ClassInfo info = platform::Reflect<InitializeFlags>("InitializeFlags")
                                                .field("webSiteURL", &InitializeFlags::webSiteURL)
                                                .field("items", &InitializeFlags::items)
                                                .field("countryName", &InitializeFlags::countryName)
                                                .op("attempts", &InitializeFlags::attempts)
                                                .op("isDetecting", &InitializeFlags::isDetecting)
                                                .build();
    return info;
}

} // namespace zarvello
