/*
 * Times a task's way through the runtime: spawned, run on its threads, and waited for through a
 * promise.
 */
#include <benchmark/benchmark.h>

#include <future>

#include "framework/runtime.h"

static void BM_SpawnRoundTrip(benchmark::State& state) {
    voxlane::framework::Runtime rt(2, 1);
    for (auto _ : state) {
        std::promise<void> done;
        rt.spawn([&] { done.set_value(); });
        done.get_future().wait();
    }
}
BENCHMARK(BM_SpawnRoundTrip);
