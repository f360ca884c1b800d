#pragma once
// The geo-IP lookup over HTTP: a GET of one configured address (geoip.url), through the game's
// web client. Any service that answers the caller's address with a JSON object carrying a
// "countryCode" field fits. The answer's body is handed on exactly as it came, so the caller can
// read it the way it always has; countryCode is filled too when the body is JSON with that field.
//
// Limits: the web client's timeouts (connect 5 s, total 15 s) and redirect rules; an answer over
// maxBodyBytes (64 KiB: a geo-IP answer is a few hundred bytes) is a failure, stopped as soon as
// it passes the cap. An HTTP status of 400 or more is a failure ("HTTP 503 Service Unavailable").
// Dependencies: a WebClient (platform/web), nlohmann-json for countryCode.
// Thread safety: main thread only; answers arrive through the web client's completion queue.

#include <string>

#include "platform/geoip/GeoIpService.h"

namespace platform {

class WebClient;

class HttpGeoIpService final : public GeoIpService {
  public:
    static constexpr std::size_t maxBodyBytes = 64u << 10;

    // `web` must outlive the service and every lookup it starts.
    HttpGeoIpService(WebClient& web, std::string url) : m_web(web), m_url(std::move(url)) {}

    [[nodiscard]] PendingCall lookupCountry(Callback done) override;
    std::string_view backendName() const override { return "http"; }
    std::string_view address() const override { return m_url; }

  private:
    WebClient& m_web;
    std::string m_url;
};

// The "countryCode" string of a JSON object; empty when the text is not a JSON object or the
// field is missing or not a string.
std::string countryCodeOf(const std::string& body);

} // namespace platform
