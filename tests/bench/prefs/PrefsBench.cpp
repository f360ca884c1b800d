// What a save of the player profile costs on the SQLite store (WAL, synchronous=NORMAL), and the
// start-up costs around it. Each benchmark also reports the per-call median, p99 and maximum,
// because checkpoints of the write-ahead log make single calls much slower than the mean shows.

#include "core/PlayerInfo.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Log.h"
#include "platform/prefs/MemoryPrefs.h"
#include "platform/prefs/SqlitePrefs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

using zarvello::PlayerInfo;
namespace fs = std::filesystem;

// A store file on the same disk as the real one would be, removed afterwards.
class BenchStore {
  public:
    BenchStore() : m_dir(fs::temp_directory_path() / ("zv-prefs-bench-" + std::to_string(::getpid()))) {
        fs::remove_all(m_dir);
    }
    ~BenchStore() { fs::remove_all(m_dir); }
    fs::path file() const { return m_dir / "prefs.db"; }

  private:
    fs::path m_dir;
};

// Times each call and publishes the distribution as counters (microseconds).
class CallTimes {
  public:
    template <class F> void time(F&& call) {
        auto start = std::chrono::steady_clock::now();
        call();
        m_micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    void publish(benchmark::State& state) {
        if (m_micros.empty())
            return;
        std::sort(m_micros.begin(), m_micros.end());
        auto at = [&](double q) {
            return m_micros[static_cast<std::size_t>(q * static_cast<double>(m_micros.size() - 1))];
        };
        state.counters["p50_us"] = at(0.5);
        state.counters["p99_us"] = at(0.99);
        state.counters["max_us"] = m_micros.back();
    }

  private:
    std::vector<double> m_micros;
};

void fillProfile(int n) {
    PlayerInfo::coins = n;
    PlayerInfo::gems = n % 1000;
    PlayerInfo::player_Name = "Guest_" + std::to_string(n % 9999 + 1);
}

void BM_SaveValuesSqlite(benchmark::State& state) {
    BenchStore where;
    platform::SqlitePrefs prefs(where.file());
    platform::ManualClock clock;
    PlayerInfo::resetForTest();
    PlayerInfo::bind(&prefs, &clock);
    PlayerInfo::Init();
    CallTimes times;
    int n = 0;
    for (auto _ : state) {
        fillProfile(++n);
        times.time([] { PlayerInfo::SaveValues(); });
    }
    times.publish(state);
    state.counters["rows"] = static_cast<double>(prefs.snapshot().size());
    PlayerInfo::bind(nullptr, nullptr);
}
BENCHMARK(BM_SaveValuesSqlite)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The shape measured while choosing the stack: 60 rows, half integers, half strings.
void BM_Batch60RowsSqlite(benchmark::State& state) {
    BenchStore where;
    platform::SqlitePrefs prefs(where.file());
    std::vector<std::string> keys;
    for (int i = 0; i < 60; ++i)
        keys.push_back("row" + std::to_string(i));
    CallTimes times;
    int n = 0;
    for (auto _ : state) {
        ++n;
        times.time([&] {
            platform::PrefsBatch batch(prefs);
            for (int i = 0; i < 60; ++i) {
                if (i % 2 == 0)
                    prefs.setInt(keys[i], n);
                else
                    prefs.setString(keys[i], "value-" + std::to_string(n));
            }
        });
    }
    times.publish(state);
}
BENCHMARK(BM_Batch60RowsSqlite)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_SaveValuesMemory(benchmark::State& state) {
    platform::MemoryPrefs prefs;
    platform::ManualClock clock;
    PlayerInfo::resetForTest();
    PlayerInfo::bind(&prefs, &clock);
    PlayerInfo::Init();
    int n = 0;
    for (auto _ : state) {
        fillProfile(++n);
        PlayerInfo::SaveValues();
    }
    PlayerInfo::bind(nullptr, nullptr);
}
BENCHMARK(BM_SaveValuesMemory)->Unit(benchmark::kMicrosecond);

// Start-up: opening an existing profile (integrity check and reading the table) and loading it.
void BM_OpenAndInitSqlite(benchmark::State& state) {
    BenchStore where;
    platform::ManualClock clock;
    {
        platform::SqlitePrefs prefs(where.file());
        PlayerInfo::resetForTest();
        PlayerInfo::bind(&prefs, &clock);
        PlayerInfo::Init();
        PlayerInfo::SaveValues();
    }
    CallTimes times;
    for (auto _ : state) {
        times.time([&] {
            platform::SqlitePrefs prefs(where.file());
            PlayerInfo::bind(&prefs, &clock);
            PlayerInfo::Init();
            PlayerInfo::bind(nullptr, nullptr);
        });
    }
    times.publish(state);
}
BENCHMARK(BM_OpenAndInitSqlite)->Unit(benchmark::kMicrosecond);

} // namespace
