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

// `after_a_change`: the database changes before each timed page, so no page of an earlier call is known
// (the first visit of a deep page); otherwise the same page again, as the history list shows it anew.
void run_page(benchmark::State& state, bool after_a_change) {
    auto& h = history();
    Latencies latencies;
    const int offset = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (after_a_change) {
            state.PauseTiming();
            h.change();
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        auto rows = get_transcriptions(h.state(), "u1", 100, offset);
        latencies.add(std::chrono::steady_clock::now() - start);
        if (!rows || rows->size() != 100) state.SkipWithError("page");
        benchmark::DoNotOptimize(rows);
    }
    state.counters["p95_ms"] = latencies.p95();
}

void BM_HistoryPage(benchmark::State& state) { run_page(state, false); }
void BM_HistoryPageAfterAChange(benchmark::State& state) { run_page(state, true); }

// Scrolling: after a change, the pages from offset 0 to `range` one after another, as the history list
// loads them; the figures are per page.
void BM_HistoryScroll(benchmark::State& state) {
    auto& h = history();
    Latencies latencies;
    const int last = static_cast<int>(state.range(0));
    double total_ms = 0;
    std::size_t pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        h.change();
        state.ResumeTiming();
        for (int offset = 0; offset <= last; offset += 100) {
            const auto start = std::chrono::steady_clock::now();
            auto rows = get_transcriptions(h.state(), "u1", 100, offset);
            const auto took = std::chrono::steady_clock::now() - start;
            latencies.add(took);
            total_ms += std::chrono::duration<double, std::milli>(took).count();
            ++pages;
            if (!rows || rows->size() != 100) state.SkipWithError("page");
            benchmark::DoNotOptimize(rows);
        }
    }
    state.counters["page_mean_ms"] = pages ? total_ms / static_cast<double>(pages) : 0;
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
BENCHMARK(BM_HistoryPageAfterAChange)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryScroll)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace voxlane::db::bench
