#pragma once
// The headless driver: one JSON request per line in, one JSON answer per line out. Same scenes,
// same event system, fixed 1/60 s frames (paced to the wall clock when realtime is set).
// docs/driver.md is the reference of every command and answer.

#include <chrono>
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
    // With realtime: how many times as fast as the wall clock the game's clock runs (frames of 1/60 s
    // each 1/60 s ÷ timeScale). Tests set it (--time-scale) to spend less wall time on waits that
    // the game's clock counts; the room service's clock stays the wall's.
    double timeScale = 1;
    // Writes a PNG of the current frame.
    std::function<platform::Result<void>(const std::string& file)> screenshot;
    // Script the stand-in advert and social layers: take the request's JSON text, return the
    // answer's JSON text (an object merged into the answer). Empty when the layer does not exist.
    std::function<std::string(const std::string&request)> ads, social;
    // Run before and after each frame the driver advances (the room client's pump runs inside the
    // engine): a page takes the browser's input events before and shows the frame after.
    std::function<void()> beforeFrame, afterFrame;
};

// When the next frame of a paced driver is due: one each 1/60 s ÷ timeScale of the wall clock, on a
// fixed schedule (a frame that runs a little late does not move the ones after it). A stall of
// more than 100 ms is not caught up in a burst: the schedule then restarts 100 ms behind.
class FramePacer {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto maxCatchUp = std::chrono::milliseconds(100);

    FramePacer(double timeScale, Clock::time_point start);
    Clock::duration period() const { return m_period; }
    Clock::time_point due() const { return m_last + m_period; }
    // The frame that was due has run; `now` is when it started.
    void ran(Clock::time_point now) { m_last = std::max(due(), now - maxCatchUp); }

  private:
    Clock::duration m_period;
    Clock::time_point m_last;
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
