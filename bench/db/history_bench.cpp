// Search and history pages (`db_get_transcriptions`, 100 rows) on a history of 100,000 rows (plus 10,000 of
// another user).
#include <benchmark/benchmark.h>

#include "db/transcription_search.h"
#include "db/transcription_store.h"
#include "history_fixture.h"

namespace voxlane::db::bench {
namespace {

History& history() {
    static History h(100000);
    return h;
}

void run_search(benchmark::State& state, const std::string& query) {
    auto& h = history();
    Latencies latencies;
    std::size_t found = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto rows = search_transcriptions(h.state(), "u1", query, 50);
        latencies.add(std::chrono::steady_clock::now() - start);
        if (!rows) state.SkipWithError(rows.error().c_str());
        found = rows ? rows->size() : 0;
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(found);
    state.counters["p95_ms"] = latencies.p95();
}

void BM_SearchCommonWord(benchmark::State& s) { run_search(s, "meeting"); }
void BM_SearchCommonPhrase(benchmark::State& s) { run_search(s, "please send"); }
void BM_SearchRareWord(benchmark::State& s) { run_search(s, "w4321"); }
void BM_SearchRareTerm(benchmark::State& s) { run_search(s, std::string(k_rare_word)); }
void BM_SearchNoMatch(benchmark::State& s) { run_search(s, "nonexistent"); }
void BM_SearchAppName(benchmark::State& s) { run_search(s, "thunder"); }
void BM_SearchEmpty(benchmark::State& s) { run_search(s, ""); }

void BM_HistoryPage(benchmark::State& state) {
    auto& h = history();
    Latencies latencies;
    const int offset = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto rows = get_transcriptions(h.state(), "u1", 100, offset);
        latencies.add(std::chrono::steady_clock::now() - start);
        if (!rows || rows->size() != 100) state.SkipWithError("page");
        benchmark::DoNotOptimize(rows);
    }
    state.counters["p95_ms"] = latencies.p95();
}

BENCHMARK(BM_SearchCommonWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchCommonPhrase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchRareWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchRareTerm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchNoMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchAppName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchEmpty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryPage)->Arg(0)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace voxlane::db::bench
