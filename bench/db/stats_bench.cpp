// The dashboard statistics under the database lock, and how they grow with the history. The first call
// after the history was written adds up every row once (reported as first_call_ms); later calls add only
// the rows written since.
#include <benchmark/benchmark.h>

#include <map>

#include "db/dashboard_stats.h"
#include "history_fixture.h"

namespace voxlane::db::bench {
namespace {

History& history(int rows) {
    static std::map<int, std::unique_ptr<History>> histories;
    auto& h = histories[rows];
    if (!h) h = std::make_unique<History>(rows);
    return *h;
}

void BM_DashboardStats(benchmark::State& state) {
    auto& h = history(static_cast<int>(state.range(0)));
    const auto first_start = std::chrono::steady_clock::now();
    if (auto first = get_dashboard_stats(h.state(), "u1"); !first) state.SkipWithError(first.error().c_str());
    const std::chrono::duration<double, std::milli> first_call = std::chrono::steady_clock::now() - first_start;
    Latencies latencies;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto stats = get_dashboard_stats(h.state(), "u1");
        latencies.add(std::chrono::steady_clock::now() - start);
        if (!stats) state.SkipWithError(stats.error().c_str());
        benchmark::DoNotOptimize(stats);
    }
    state.counters["p95_ms"] = latencies.p95();
    state.counters["first_call_ms"] = first_call.count();
}

BENCHMARK(BM_DashboardStats)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace voxlane::db::bench
