#pragma once
// The driver's {"cmd":"social",…}: scripts the offline social stand-in's next answers and reports
// what it has done (docs/driver.md, "The social stand-in").

#include <string>

namespace platform {
class OfflineSocialSdk;
}

namespace zarvello {

// Takes the request's JSON text and returns the answer's JSON text: {"social":{…state…}}, or
// {"error":"…"} for a request it cannot carry out (nothing changes then).
std::string driveOfflineSocial(platform::OfflineSocialSdk* sdk, const std::string& request);

} // namespace zarvello
