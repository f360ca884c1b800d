#pragma once
// The judgements of the soak that need no network: which notifications a member lost or saw out of
// order, and how fast a series of memory samples grows. Kept apart from the players so that a test
// can show that each of them notices the fault it is there to notice.
//
// Index: counted writes | the trend of a series.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace nexo::soak {

// ---- counted writes ---------------------------------------------------------------------------
// Every unconditional write of the soak carries its writer's counter for that table: 1 for the
// writer's first write of it in the room, 2 for the next, and so on (the room table under a key of
// the writer's own, a player table under one key). The room puts one member's writes in their
// order and tells every member of each, so each member must see every writer's counter go up by
// exactly one from what its snapshot of the room held. A step of more than one is a notification
// lost; a step back or a repeat is one seen out of order or twice.
//
// Thread safety: none; each member has its own ledger.
class WriteLedger {
  public:
    // A stream is one writer's writes into one table.
    struct Stream {
        std::int32_t writer = 0;
        bool roomTable = false;
        bool operator<(const Stream& o) const {
            return std::pair(writer, roomTable) < std::pair(o.writer, o.roomTable);
        }
    };
    enum class Seen { InOrder, Gap, OutOfOrder };

    void clear() { m_last.clear(); }
    // What a snapshot of the room (a join) holds: the stream's last counter, 0 when none.
    void baseline(Stream stream, std::int32_t counter) { m_last[stream] = counter; }
    // A counter that a notification carries.
    Seen observe(Stream stream, std::int32_t counter) {
        std::int32_t& last = m_last[stream];
        if (counter == last + 1) {
            last = counter;
            return Seen::InOrder;
        }
        if (counter <= last)
            return ++m_outOfOrder, Seen::OutOfOrder;
        m_lost += static_cast<std::uint64_t>(counter - last - 1);
        last = counter;
        return Seen::Gap;
    }
    // A later snapshot (a rejoin that got no replay) that is ahead of what was seen: the writes in
    // between never arrived.
    void catchUp(Stream stream, std::int32_t counter) {
        std::int32_t& last = m_last[stream];
        if (counter > last) {
            m_lost += static_cast<std::uint64_t>(counter - last);
            last = counter;
        }
    }
    std::int32_t last(Stream stream) const {
        auto it = m_last.find(stream);
        return it == m_last.end() ? 0 : it->second;
    }
    std::uint64_t lost() const { return m_lost; }
    std::uint64_t outOfOrder() const { return m_outOfOrder; }

  private:
    std::map<Stream, std::int32_t> m_last;
    std::uint64_t m_lost = 0;
    std::uint64_t m_outOfOrder = 0;
};

// ---- the trend of a series --------------------------------------------------------------------
// The least-squares slope of y over x (units of y per unit of x); 0 with fewer than two distinct x.
inline double leastSquaresSlope(const std::vector<std::pair<double, double>>& points) {
    if (points.size() < 2)
        return 0;
    double sx = 0, sy = 0;
    for (const auto& [x, y] : points) {
        sx += x;
        sy += y;
    }
    const double n = static_cast<double>(points.size());
    const double mx = sx / n, my = sy / n;
    double sxx = 0, sxy = 0;
    for (const auto& [x, y] : points) {
        sxx += (x - mx) * (x - mx);
        sxy += (x - mx) * (y - my);
    }
    return sxx > 0 ? sxy / sxx : 0;
}

} // namespace nexo::soak
