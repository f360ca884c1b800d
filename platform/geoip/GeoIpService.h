#pragma once
// The geo-IP lookup: the country of this device's public address, answered in the background. The
// answer runs once on the main thread, in the engine's completion step, unless the requester's
// PendingCall was cancelled first.
//
// Thread safety: main thread only.

#include <functional>
#include <string>
#include <string_view>

#include "platform/engine/PendingCall.h"

namespace platform {

struct GeoIpAnswer {
    std::string error;       // empty unless the lookup failed (no connection, a bad answer)
    std::string body;        // the service's answer as it came (JSON with a "countryCode" field)
    std::string countryCode; // ISO 3166-1 alpha-2 as the service wrote it; empty when it gave none

    bool ok() const { return error.empty(); }
};

class GeoIpService {
  public:
    using Callback = std::function<void(const GeoIpAnswer&)>;

    virtual ~GeoIpService() = default;
    [[nodiscard]] virtual PendingCall lookupCountry(Callback done) = 0;
    virtual std::string_view backendName() const = 0;
    // The address asked (the geoip.url setting); empty when nobody is asked.
    virtual std::string_view address() const = 0;
};

} // namespace platform
