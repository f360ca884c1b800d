#pragma once
// The local date and time, injectable. Game code never reads the system clock itself.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A civil local date and time, second precision.
struct LocalDateTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;

    // Seconds since 1970-01-01 00:00:00 of the same calendar (no time zone is applied).
    std::int64_t toSeconds() const;
    static LocalDateTime fromSeconds(std::int64_t seconds);
    LocalDateTime plusSeconds(std::int64_t seconds) const { return fromSeconds(toSeconds() + seconds); }

    // Formats with a .NET-style pattern: dd MM yyyy HH mm ss (others copied as they are).
    std::string format(std::string_view pattern) const;
    // Parses a text written by format() with the same pattern; nullopt when it does not fit.
    static std::optional<LocalDateTime> parse(std::string_view text, std::string_view pattern);
    // "2026-12-23T10:30:20" (the driver's form).
    static std::optional<LocalDateTime> parseIso(std::string_view text);
    std::string iso() const { return format("yyyy-MM-ddTHH:mm:ss"); }

    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

class LocalClock {
  public:
    virtual ~LocalClock() = default;
    virtual LocalDateTime now() const = 0;
    // A frame of `seconds` (unscaled) has begun on the engine this clock serves: a clock that
    // keeps the game's own time (ManualClock) moves on; the machine's does nothing.
    virtual void frameElapsed(double seconds) {}
};

// The machine's local time.
class SystemClock final : public LocalClock {
  public:
    LocalDateTime now() const override;
};

// A clock that stands still until set or advanced (tests, the driver's "clock" command). The
// engine advances it by the unscaled frame time when it is the engine's clock.
class ManualClock final : public LocalClock {
  public:
    explicit ManualClock(LocalDateTime start = {2026, 1, 1, 12, 0, 0}) : m_base(start.toSeconds()) {}
    // The whole seconds stay an integer and the steps add up apart from them, so a long run of
    // 1/60 s steps does not drift (a double holding 1.8e9 s has only ~1e-7 s of resolution).
    // The slack absorbs the rounding of the steps (120 of them make 1.9999999 s).
    LocalDateTime now() const override {
        return LocalDateTime::fromSeconds(m_base + static_cast<std::int64_t>(std::floor(m_offset + 1e-6)));
    }
    void set(LocalDateTime when) {
        m_base = when.toSeconds();
        m_offset = 0;
    }
    void frameElapsed(double seconds) override { advance(seconds); }
    void advance(double seconds) {
        m_offset += seconds;
        double whole = std::floor(m_offset + 1e-6);
        m_base += static_cast<std::int64_t>(whole);
        m_offset -= whole;
    }

  private:
    std::int64_t m_base;
    double m_offset = 0;
};

} // namespace platform
