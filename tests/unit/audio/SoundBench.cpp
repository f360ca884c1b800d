// How long the synthesised clips take to make (each is made once per run, on first use).
#include "core/sound/SoundRecipes.h"

#include <benchmark/benchmark.h>

namespace recipes = zarvello::sound::recipes;

// Times synthesis and clip conversion together. DoNotOptimize keeps the otherwise unused result
// alive, so the compiler cannot drop the work.
static void BM_MenuMusic(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(recipes::menuMusic().toClip("menuMusic", true));
}
BENCHMARK(BM_MenuMusic)->Unit(benchmark::kMillisecond);

static void BM_GameMusic(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(recipes::gameMusic().toClip("gamePLayMusic", true));
}
BENCHMARK(BM_GameMusic)->Unit(benchmark::kMillisecond);

// One iteration makes all eleven effects, so the reported time is their sum, not a time per
// effect. The braced list deduces a single element type, so a recipe added here needs the same
// signature as the others.
static void BM_AllEffects(benchmark::State& state) {
    for (auto _ : state) {
        for (auto make : {recipes::click, recipes::cash, recipes::countdownTick, recipes::warning,
                          recipes::stars, recipes::coinCounting, recipes::coinHit, recipes::levelFailed,
                          recipes::levelCompleted, recipes::lose, recipes::receiveCoins})
            benchmark::DoNotOptimize(make().toClip("effect"));
    }
}
BENCHMARK(BM_AllEffects)->Unit(benchmark::kMillisecond);
