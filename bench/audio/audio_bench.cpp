// Capture on the real sound server; run inside scripts/test-env, which gives the pipe-source
// microphone that mic-feed writes into in real time:
//   BM_StartToFirstBlock   start() until the first input block of the recording arrives
//   BM_StopToResult/N      stop() of an N-second recording until its 16 kHz result is built
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "audio/audio_capture.h"
#include "audio/pulse/pulse_capture.h"
#include "framework/app.h"
#include "tools/rig.h"

namespace {

using namespace std::chrono_literals;
using voxlane::audio::AudioCaptureManager;

struct Rig {
    voxlane::framework::App app;
    AudioCaptureManager manager{voxlane::audio::pulse::make_capture_backend(), voxlane::audio::system_clock()};
    voxlane::testing::MicFeed mic;  // silence between items, so blocks flow whenever a recording runs

    Rig() {
        if (!manager.warmup(app)) throw std::runtime_error("warm-up failed");
        // The first start waits for the stream the warm-up builds.
        if (!manager.start(app)) throw std::runtime_error("start failed");
        while (!manager.first_block_seen()) std::this_thread::sleep_for(1ms);
        (void)manager.stop();
    }
};

Rig& rig() {
    static Rig r;
    return r;
}

void BM_StartToFirstBlock(benchmark::State& state) {
    auto& r = rig();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!r.manager.start(r.app)) state.SkipWithError("start failed");
        while (!r.manager.first_block_seen()) std::this_thread::sleep_for(50us);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        (void)r.manager.stop();
        std::this_thread::sleep_for(50ms);
    }
}
BENCHMARK(BM_StartToFirstBlock)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    // One start per repetition, so that the median is that of single starts.
    ->Iterations(1)
    ->Repetitions(40)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });

void BM_StopToResult(benchmark::State& state) {
    auto& r = rig();
    const auto item = "tone:440:" + std::to_string(state.range(0) * 1000);
    for (auto _ : state) {
        if (!r.manager.start(r.app)) state.SkipWithError("start failed");
        r.mic.play(item, std::chrono::seconds(state.range(0) + 60));
        const auto t0 = std::chrono::steady_clock::now();
        auto result = r.manager.stop();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (!result) state.SkipWithError(result.error().c_str());
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_StopToResult)->Arg(1)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StopToResult)->Arg(60)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
