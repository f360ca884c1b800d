#pragma once
// The open-loop write schedule of nexo-bench's load mode and the arithmetic of its report: when
// each write is meant to leave, which writes the measured window holds, percentiles, and whether
// the generator kept up with what it was asked. Plain functions of nanosecond times, so that they
// can be tested without sockets.
//
// One window counts everything: a write belongs to the window when its intended time lies in
// [windowStartNs, windowEndNs), and the writes sent, the notifications delivered and the latencies
// are all counted over those writes only. Latency is taken from the intended time, so a generator
// that falls behind and then catches up cannot hide the wait (coordinated omission).

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace nexo::bench {

struct LoadSchedule {
    std::int64_t startNs = 0;  // when member 0's first write is meant to leave
    std::int64_t periodNs = 1; // between two writes of one member
    int members = 1;           // member i starts i/members of a period after startNs
    std::int64_t windowStartNs = 0;
    std::int64_t windowEndNs = 0;

    std::int64_t offsetNs(int index) const { return periodNs * index / members; }

    // When write `seq` (1, 2, ...) of member `index` is meant to leave.
    std::int64_t intendedNs(int index, std::int32_t seq) const {
        return startNs + offsetNs(index) + static_cast<std::int64_t>(seq - 1) * periodNs;
    }

    bool inWindow(int index, std::int32_t seq) const {
        const std::int64_t t = intendedNs(index, seq);
        return t >= windowStartNs && t < windowEndNs;
    }

    // The number of writes of member `index` meant to leave before `endNs`: they are 1 .. that.
    std::int32_t writesBefore(int index, std::int64_t endNs) const {
        const std::int64_t span = endNs - startNs - offsetNs(index);
        return span <= 0 ? 0 : static_cast<std::int32_t>((span + periodNs - 1) / periodNs);
    }

    // The writes the window asks for, over all members.
    std::uint64_t askedInWindow() const {
        std::uint64_t asked = 0;
        for (int i = 0; i < members; ++i)
            asked +=
                static_cast<std::uint64_t>(writesBefore(i, windowEndNs) - writesBefore(i, windowStartNs));
        return asked;
    }
};

// The value at quantile q of ascending `sorted` (nearest rank), or -1 when there is none.
inline double percentile(const std::vector<float>& sorted, double q) {
    if (sorted.empty())
        return -1;
    const auto rank = static_cast<std::size_t>(q * static_cast<double>(sorted.size()));
    return sorted[std::min(sorted.size() - 1, rank)];
}

// Whether the generator did what it was asked: at least 99 % of the window's writes sent while the
// window lasted, and 99 % of them no later than `maxLagP99Ms` after their intended time.
struct SendingVerdict {
    bool fellBehind = false;
    std::string why; // empty when it kept up
};

inline SendingVerdict judgeSending(std::uint64_t asked, std::uint64_t sentDuringWindow, double lagP99Ms,
                                   double maxLagP99Ms = 1.0) {
    SendingVerdict v;
    const double percent =
        asked ? 100.0 * static_cast<double>(sentDuringWindow) / static_cast<double>(asked) : 0;
    if (percent < 99.0) {
        v.fellBehind = true;
        v.why = "sent " + std::to_string(sentDuringWindow) + " of " + std::to_string(asked) +
                " asked writes inside the window (" + std::to_string(percent).substr(0, 5) + " %)";
    }
    if (lagP99Ms > maxLagP99Ms) {
        v.fellBehind = true;
        v.why += std::string(v.why.empty() ? "" : "; ") + "writes left up to " +
                 std::to_string(lagP99Ms).substr(0, 6) + " ms after their time (p99)";
    }
    return v;
}

} // namespace nexo::bench
