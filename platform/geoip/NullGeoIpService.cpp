/*
 * Answers each lookup with a fixed error, posted to the queue so that the callback does not run
 * inside lookupCountry.
 */
#include "platform/geoip/NullGeoIpService.h"

namespace platform {

PendingCall NullGeoIpService::lookupCountry(Callback done) {
    auto [call, state] = PendingCall::make();
    m_queue.post([state = state, done = std::move(done)] {
        if (!state->complete() || !done)
            return;
        GeoIpAnswer answer;
        answer.error = std::string(errorText);
        done(answer);
    });
    // A structured binding is not moved implicitly on return.
    return std::move(call);
}

} // namespace platform
