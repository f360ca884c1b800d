// Cost of matchmaking with many open rooms: one join random (a claim and the release that puts the
// seat back) against a directory that holds 50,000 waiting rooms, each listed under its own value.
#include <benchmark/benchmark.h>

#include "nexo/server/Directory.h"

namespace {

using nexo::server::Directory;

std::unique_ptr<Directory> filled(int rooms) {
    nexo::server::DirectoryLimits unlimited;
    unlimited.maxRooms = static_cast<std::size_t>(rooms);
    auto directory = std::make_unique<Directory>(unlimited);
    for (int i = 0; i < rooms; ++i) {
        nexo::RoomOptions o;
        o.properties = {{"bench", i}};
        o.lobbyProperties = {"bench"};
        o.alwaysNew = true;
        directory->claimOrCreate("v", o, 0, [](const std::string&, const nexo::RoomOptions&) {
            return std::shared_ptr<nexo::server::RoomHost>();
        });
    }
    return directory;
}

// The newest room matches: a scan in creation order looks at every other room first. Argument 2:
// the expected maximum (0: any, which asks every maximum).
void joinRandomNewest(benchmark::State& state) {
    const int rooms = static_cast<int>(state.range(0));
    auto directory = filled(rooms);
    const nexo::PropertyList expected = {{"bench", rooms - 1}};
    const auto max = static_cast<std::int32_t>(state.range(1));
    for (auto _ : state) {
        auto claim = directory->claimRandom("v", expected, max);
        benchmark::DoNotOptimize(claim.name.data());
        directory->releaseSeat(claim.name);
    }
}
BENCHMARK(joinRandomNewest)->Args({1000, 2})->Args({50000, 2})->Args({50000, 0});

// Nothing matches: the answer is noMatch.
void joinRandomNoMatch(benchmark::State& state) {
    auto directory = filled(static_cast<int>(state.range(0)));
    const nexo::PropertyList expected = {{"bench", -1}};
    for (auto _ : state) {
        auto claim = directory->claimRandom("v", expected, 2);
        benchmark::DoNotOptimize(claim.name.data());
    }
}
BENCHMARK(joinRandomNoMatch)->Arg(1000)->Arg(50000);

} // namespace
