#pragma once
// The headless driver: one JSON request per line in, one JSON answer per line out. Same scenes,
// same event system, fixed 1/60 s frames (paced to the wall clock when realtime is set).
// docs/driver.md is the reference of every command and answer.

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "platform/base/Result.h"

namespace platform {
class Engine;
class Prefs;
class ManualClock;
} // namespace platform

namespace zarvello {

struct DriverHost {
    platform::Engine* engine = nullptr;
    platform::Prefs* prefs = nullptr;
    platform::ManualClock* clock = nullptr;
    bool realtime = false;
    // Writes a PNG of the current frame.
    std::function<platform::Result<void>(const std::string& file)> screenshot;
    // Script the stand-in advert and social layers: take the request's JSON text, return the
    // answer's JSON text (an object merged into the answer). Empty when the layer does not exist.
    std::function<std::string(const std::string&request)> ads, social;
    // Run before and after each frame the driver advances (the room client's pump runs inside the
    // engine): a page takes the browser's input events before and shows the frame after.
    std::function<void()> beforeFrame, afterFrame;
};

class Driver {
  public:
    explicit Driver(DriverHost host);
    ~Driver();

    // Handles one request line and returns the answer line (no newline).
    std::string handle(const std::string& line);
    // Reads requests until end of input or a "quit" request. Returns the exit code.
    int run(std::istream& in, std::ostream& out);

    static constexpr float frameSeconds = 1.0f / 60.0f;

  private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace zarvello
