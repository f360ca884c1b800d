// Cost of the MessagePack codec per message: the user-space share of every write and notification.
#include <benchmark/benchmark.h>

#include "nexo/protocol/Codec.h"

namespace {

nexo::PlayerPropertiesEvent claim() {
    return {2, 2, {{"CardAchieved", 1}, {"score", 3}, {"FlagName", std::string("de")}, {"StartTime", 12.5f}}};
}

void encodeNotification(benchmark::State& state) {
    const nexo::Event event = claim();
    std::string out;
    for (auto _ : state) {
        out.clear();
        nexo::encodeEvent(event, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(encodeNotification);

void decodeWrite(benchmark::State& state) {
    std::string frame;
    nexo::encodeRequest(nexo::SetPlayerPropertiesRequest{2, claim().properties}, frame);
    for (auto _ : state) {
        auto decoded = nexo::decodeRequests(frame);
        benchmark::DoNotOptimize(decoded.ok());
    }
}
BENCHMARK(decodeWrite);

// A coalesced frame of 16 notifications, as a busy client receives it.
void decodeCoalescedFrame(benchmark::State& state) {
    std::string frame;
    for (int i = 0; i < 16; ++i)
        nexo::encodeEvent(claim(), frame);
    for (auto _ : state) {
        auto decoded = nexo::decodeEvents(frame);
        benchmark::DoNotOptimize(decoded.ok());
    }
    state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(decodeCoalescedFrame);

} // namespace
