#pragma once
// The debug log: plain lines that have no visible effect in the game. Tests and the driver read
// them back; with echo on they also go to stderr.
//
// Thread safety: append() and lines() may be called from any thread (the room client's I/O thread
// and the web worker log too); everything else is main-thread only.

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Log {
  public:
    // Appends one line. Lines past the capacity drop the oldest first.
    void append(std::string_view line);
    // A copy of the kept lines, oldest first.
    std::vector<std::string> lines() const;
    // Lines appended since the mark returned by an earlier call (the driver reads "new" lines).
    std::vector<std::string> linesSince(std::size_t mark) const;
    std::size_t mark() const;
    bool contains(std::string_view needle) const;
    void clear();
    void setEcho(bool on) { m_echo = on; }
    void setCapacity(std::size_t lines) { m_capacity = lines; }

  private:
    mutable std::mutex m_mutex;
    std::deque<std::string> m_lines;
    std::size_t m_dropped = 0;
    std::size_t m_capacity = 20000;
    bool m_echo = false;
};

// The process's log. Swappable so a test can give every case a clean one.
Log& log();
void setLog(Log* log);

// Shorthand used by game code: debugLog("i'm on").
void debugLog(std::string_view line);

} // namespace platform

namespace platform {

// Programmer errors (ZV_FAIL_IF): the line "error: <message>" goes to the log, then, in debug
// builds, the program stops at once so the mistake is seen where it happened. Tests that provoke
// one on purpose keep running (the shared test main turns stopping off) and read the line back.
void reportFailure(std::string_view message);
void setStopOnFailure(bool on);
bool stopsOnFailure();

} // namespace platform

// Programmer error: logs what to do instead, stops a debug build, else returns a processable value
// (the way Box2D checks and then returns a null id).
#define ZV_FAIL_IF(cond, retval, message)                                                                    \
    do {                                                                                                     \
        if (cond) {                                                                                          \
            ::platform::reportFailure(std::string(message));                                                 \
            return retval;                                                                                   \
        }                                                                                                    \
    } while (0)
