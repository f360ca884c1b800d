#pragma once
// The driver's {"cmd":"ads",…}: scripts the house-advert stand-in's readiness and next results,
// presses its skip and close buttons, and reports what it shows (docs/driver.md, "The advert
// stand-in").

#include <string>

namespace platform {
class HouseAdsSdk;
}

namespace zarvello {

// Takes the request's JSON text and returns the answer's JSON text: {"ads":{…state…}}, or
// {"error":"…"} for a request it cannot carry out (nothing changes then).
std::string driveHouseAds(platform::HouseAdsSdk* sdk, const std::string& request);

} // namespace zarvello
