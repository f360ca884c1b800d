#pragma once
// The null geo-IP service: asks nobody. Every lookup fails one frame later, through the engine's
// completion step, with the error text "geo-IP lookup is off (null geo-IP service)", an empty body
// and no country, as a lookup without a connection would.
//
// Limits: no network, no country. Dependencies: none (platform/engine for the completion queue).
// Thread safety: main thread only.

#include "platform/engine/MainThreadQueue.h"
#include "platform/geoip/GeoIpService.h"

namespace platform {

class NullGeoIpService final : public GeoIpService {
  public:
    explicit NullGeoIpService(Engine& engine) : m_queue(engine) {}

    [[nodiscard]] PendingCall lookupCountry(Callback done) override;
    std::string_view backendName() const override { return "null"; }
    std::string_view address() const override { return {}; }

    static constexpr std::string_view errorText = "geo-IP lookup is off (null geo-IP service)";

  private:
    MainThreadQueue m_queue;
};

} // namespace platform
