#pragma once
// The service's clock as this client estimates it: an offset from the local monotonic clock.
//
// The service counts time per room (0 at the room's creation; the session's start while in no
// room), so that a reading narrowed to float32 keeps steps of at most 0.5 ms for the first 2.3
// hours of every room, however long the node or this machine has been up (docs/nexo-protocol.md,
// "Server time"). The client keeps that: it stores an offset in double precision and starts a new
// estimate at every change of the service's clock (connected, joined, left room).
//
// Within one clock the offset comes from `time` round trips: offset = server time + rtt/2 −
// arrival, keeping the sample with the smallest round trip, whose midpoint guess is the closest.
//
// Thread safety: every member function may be called from any thread. The I/O thread feeds it
// (the arrival time of an answer matters, so it is taken there); any thread reads it.

#include <mutex>

#include "nexo/protocol/Messages.h"

namespace nexo {

class ServerClock {
  public:
    // Seconds on the local monotonic clock, the one every `localNow` below is read from.
    static double localSeconds();

    // Applies what an event says about the service's clock, `arrived` being when its frame came
    // in: a time answer is a round-trip sample; connected, joined and left-room start a new clock.
    // True when a new clock started: the caller then asks for round trips.
    bool observe(const Event& event, double arrived);

    // A new clock: `serverTime` read at `localNow` (no round trip known yet) until samples come.
    void restart(double serverTime, double localNow);
    // A time answer: sent at local `clientSent` (echoed by the service), read by the service as
    // `serverTime`, arrived at local `localNow`. Answers to requests sent before the last restart
    // and round trips longer than the best one so far change nothing.
    void sample(double clientSent, double serverTime, double localNow);

    // Seconds on the service's clock at local time `localNow`.
    double now(double localNow) const;
    double now() const { return now(localSeconds()); }
    // The shortest round trip of the current clock, in seconds; negative before the first sample.
    double bestRoundTrip() const;

  private:
    static constexpr double noRoundTrip = 1e9;

    mutable std::mutex m_mutex;
    double m_offset = 0;
    double m_bestRtt = noRoundTrip;
    double m_epochStart = 0;
};

} // namespace nexo
