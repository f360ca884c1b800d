/*
 * Sends the configured address as a web request and turns the response into a GeoIpAnswer: the
 * error text on failure, otherwise the body and the country code read from it.
 */
#include "platform/geoip/HttpGeoIpService.h"

#include <nlohmann/json.hpp>

#include "platform/web/WebClient.h"

namespace platform {

PendingCall HttpGeoIpService::lookupCountry(Callback done) {
    WebRequestDef def;
    def.url = m_url;
    def.headers = {"Accept: application/json"};
    def.maxBodyBytes = maxBodyBytes;
    return m_web.send(std::move(def), [done = std::move(done)](const WebResponse& response) {
        if (!done)
            return;
        GeoIpAnswer answer;
        answer.error = response.error;
        if (response.ok()) {
            answer.body = response.body;
            answer.countryCode = countryCodeOf(response.body);
        }
        done(answer);
    });
}

std::string countryCodeOf(const std::string& body) {
    // With exceptions off, malformed text parses to a discarded value, which is not an object and
    // so ends in the empty result.
    auto json = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object())
        return {};
    auto it = json.find("countryCode");
    return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace platform
