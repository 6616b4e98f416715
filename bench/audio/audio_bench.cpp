// Capture on the real sound server (inside scripts/test-env, the pipe-source microphone fed here):
//   BM_StartToFirstBlock   start() until the first input block of the recording arrives
//   BM_StopToResult/N      stop() of an N-second recording until its 16 kHz result is built
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "audio/audio_capture.h"
#include "audio/mic_feed.h"
#include "audio/pulse/pulse_capture.h"
#include "framework/app.h"

namespace {

using namespace std::chrono_literals;
using voxlane::audio::AudioCaptureManager;

struct Rig {
    voxlane::framework::App app;
    AudioCaptureManager manager{voxlane::audio::pulse::make_capture_backend(), voxlane::audio::system_clock()};
    std::atomic<std::size_t> chunks{0};

    Rig() {
        app.listen("native-audio-chunk", [this](const voxlane::framework::Json&) { ++chunks; });
        if (!manager.warmup(app)) throw std::runtime_error("warm-up failed");
        // The stream is built on the audio thread; a first recording waits for it.
        if (!manager.start(app)) throw std::runtime_error("start failed");
        std::this_thread::sleep_for(300ms);
        (void)manager.stop();
    }
};

Rig& rig() {
    static Rig r;
    return r;
}

void BM_StartToFirstBlock(benchmark::State& state) {
    auto& r = rig();
    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
        voxlane::testing::MicFeed mic;
        while (feeding) mic.play(voxlane::testing::tone(0.2));
    });
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!r.manager.start(r.app)) state.SkipWithError("start failed");
        while (!r.manager.first_block_seen()) std::this_thread::sleep_for(100us);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        (void)r.manager.stop();
        std::this_thread::sleep_for(50ms);
    }
    feeding = false;
    feeder.join();
}
BENCHMARK(BM_StartToFirstBlock)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30)->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_StopToResult(benchmark::State& state) {
    auto& r = rig();
    const auto seconds = static_cast<double>(state.range(0));
    const auto audio = voxlane::testing::tone(seconds);
    for (auto _ : state) {
        if (!r.manager.start(r.app)) state.SkipWithError("start failed");
        while (!r.manager.first_block_seen()) {
            voxlane::testing::MicFeed mic;
            mic.play(voxlane::testing::silence(0.01));
        }
        const auto before = r.chunks.load();
        {
            // Written at once: the pipe source reads it faster than real time.
            voxlane::testing::MicFeed mic;
            mic.write_all(audio);
        }
        while (r.chunks.load() - before < static_cast<std::size_t>(seconds * 5)) std::this_thread::sleep_for(1ms);
        const auto t0 = std::chrono::steady_clock::now();
        auto result = r.manager.stop();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (!result) state.SkipWithError(result.error().c_str());
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_StopToResult)->Arg(1)->Arg(10)->Arg(60)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
