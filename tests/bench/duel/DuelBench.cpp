// One headless frame of "MultiPlayerGamePlay" in play: a card up, both profile cards, the score
// texts, the balances and the room's pump, on the null backend. Two members of one duel over the
// room in memory, each frame being one member's (the other member's frame is outside the timing).
#include <benchmark/benchmark.h>

#include "DuelFixture.h"

namespace {

class BenchDuel : public dueltest::DuelFixture {
  public:
    void TestBody() override {}
};

void BM_DuelFrameInPlay(benchmark::State& state) {
    BenchDuel duel;
    duel.cards = 1000; // the match never runs out of cards
    duel.SetUp();
    auto& a = duel.addMember("Ada");
    auto& b = duel.addMember("Bo");
    duel.startAll();
    duel.framesUntil([&] { return duel.cardUp(a) && duel.cardUp(b); }, 600);
    duel.enter(a);
    for (auto _ : state) {
        a.engine.tick(dueltest::frameTime);
        duel.service().advance(dueltest::frameTime);
    }
    state.counters["cardUp"] =
        zarvello::MultiplayerGameplayScript::instance->buzzerButton->activeSelf() ? 1 : 0;
    duel.leave();
    duel.TearDown();
}
BENCHMARK(BM_DuelFrameInPlay)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
