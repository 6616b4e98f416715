// The dashboard statistics under the database lock, and how they grow with the history. The first call
// after the history was written adds up every row once (reported as first_call_ms); later calls add only
// the rows written since.
#include <benchmark/benchmark.h>

#include <map>

#include "db/dashboard_stats.h"
#include "db/transcription_store.h"
#include "history_fixture.h"
#if __has_include("db/history_totals.h")
#include "db/history_totals.h"
#define VOXLANE_KEPT_TOTALS 1
#endif

namespace voxlane::db::bench {
namespace {

struct Prepared {
    std::unique_ptr<History> history;
    double first_call_ms = 0;
    bool matches_plain = true;
};

#ifdef VOXLANE_KEPT_TOTALS
// The kept figures against a plain recomputation over every row of the bench history.
bool kept_figures_match(DbState& state) {
    auto lock = state.lock();
    if (!lock) return false;
    sqlite3* db = lock->connection();
    auto rows = texts_and_durations(db, "u1");
    auto kept = history_totals(db, "u1");
    auto days = kept_active_days(db, "u1");
    if (!rows || !kept || !days) return false;
    HistoryTotals plain;
    for (const auto& row : *rows) add_to_totals(plain, row.text, row.duration_seconds);
    return plain.words == kept->words && plain.timed_words == kept->timed_words &&
           plain.minutes == kept->minutes && *days == count_active_days(db, "u1").value_or(-1);
}
#endif

// The history of `rows` rows, with the time of the first statistics call on it.
Prepared& history(int rows) {
    static std::map<int, Prepared> histories;
    auto& h = histories[rows];
    if (!h.history) {
        h.history = std::make_unique<History>(rows);
        const auto start = std::chrono::steady_clock::now();
        (void)get_dashboard_stats(h.history->state(), "u1");
        h.first_call_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
#ifdef VOXLANE_KEPT_TOTALS
        h.matches_plain = kept_figures_match(h.history->state());
#endif
    }
    return h;
}

void BM_DashboardStats(benchmark::State& state) {
    auto& prepared = history(static_cast<int>(state.range(0)));
    auto& h = *prepared.history;
    if (!prepared.matches_plain) state.SkipWithError("kept figures differ from a plain recomputation");
    Latencies latencies;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto stats = get_dashboard_stats(h.state(), "u1");
        latencies.add(std::chrono::steady_clock::now() - start);
        if (!stats) state.SkipWithError(stats.error().c_str());
        benchmark::DoNotOptimize(stats);
    }
    state.counters["p95_ms"] = latencies.p95();
    state.counters["first_call_ms"] = prepared.first_call_ms;
}

BENCHMARK(BM_DashboardStats)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace voxlane::db::bench
