// Feedback sounds; run inside scripts/test-env for its sound server:
//   BM_PlaySoundToStreamStarted  play_sound() until the server reports the new playback stream
//   BM_DecodeFiveSounds          the start-up decode of the five embedded sounds
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "audio/audio_playback.h"
#include "audio/pulse/pulse_context.h"
#include "audio/pulse/pulse_playback.h"
#include "audio/wav_decoder.h"
#include "config/asset_table.h"

namespace {

using namespace voxlane::audio;

// Element i belongs to k_sound_types[i], an order the playback benchmark relies on when it pairs
// bytes with types. The strings own the data, so a caller must keep the vector for as long as
// views into it are used. A sound absent from the table makes value() throw.
std::vector<std::string> sound_bytes() {
    std::vector<std::string> out;
    for (auto type : k_sound_types)
        out.push_back(voxlane::config::k_embedded_assets.get("/sounds/" + std::string(command_name(type)) + ".wav").value());
    return out;
}

// Counts the playback streams the server announces.
struct StreamWatch {
    std::shared_ptr<pulse::PulseContext> pa;
    std::mutex mutex;
    std::condition_variable cv;
    // Written on the loop thread and read by the benchmark, both under the mutex. It only grows,
    // so waiters compare it with an earlier reading.
    std::size_t started = 0;

    StreamWatch() {
        auto connected = pulse::PulseContext::connect("Voxlane bench");
        if (!connected) throw std::runtime_error(connected.error());
        pa = *connected;
        // The loop thread uses the context too, so it is locked while the callback is set and the
        // subscription requested. The callback goes in first, so no event can arrive without a
        // receiver.
        auto lock = pa->lock();
        pa_context_set_subscribe_callback(
            pa->context(),
            [](pa_context*, pa_subscription_event_type_t t, std::uint32_t, void* user) {
                // The event value also carries the kind of object in other bits. The mask leaves
                // the action alone, so changes to a stream and its removal are not counted.
                if ((t & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_NEW) return;
                auto* w = static_cast<StreamWatch*>(user);
                std::lock_guard l(w->mutex);
                ++w->started;
                w->cv.notify_all();
            },
            this);
        (void)pa->wait_operation(
            pa_context_subscribe(pa->context(), PA_SUBSCRIPTION_MASK_SINK_INPUT,
                                 [](pa_context*, int, void* p) { pulse::PulseContext::signal_cb(p); }, pa.get()));
    }
};

void BM_PlaySoundToStreamStarted(benchmark::State& state) {
    // The entries in files below are views into these strings, which therefore stay alive for the
    // whole function.
    const auto bytes = sound_bytes();
    std::vector<SoundFile> files;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        files.push_back({k_sound_types[i], {reinterpret_cast<const unsigned char*>(bytes[i].data()), bytes[i].size()}});
    auto player = AudioPlaybackManager::create(files, pulse::open_default_output);
    if (!player) {
        state.SkipWithError(player.error().c_str());
        return;
    }
    // Created after the player, so counting starts once its set-up is done.
    StreamWatch watch;
    for (auto _ : state) {
        // Read before the sound is requested: if the count goes from 4 to 5 before the wait
        // begins, the condition already holds and the wait returns at once.
        std::size_t before = 0;
        {
            std::lock_guard lock(watch.mutex);
            before = watch.started;
        }
        // Not under our mutex: the announcement arrives on the loop thread, which holds the loop lock.
        (*player)->play_sound(SoundType::Start);
        std::unique_lock lock(watch.mutex);
        watch.cv.wait(lock, [&] { return watch.started > before; });
    }
}
// Each repetition runs the function anew, with its own player and watch.
BENCHMARK(BM_PlaySoundToStreamStarted)->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(3);

// The bytes are fetched before the loop, so lookup and decompression stay out of the figure, which
// covers all the sounds together, not one.
void BM_DecodeFiveSounds(benchmark::State& state) {
    const auto bytes = sound_bytes();
    for (auto _ : state)
        for (const auto& b : bytes)
            benchmark::DoNotOptimize(decode_wav({reinterpret_cast<const unsigned char*>(b.data()), b.size()}));
}
BENCHMARK(BM_DecodeFiveSounds)->Unit(benchmark::kMillisecond);

}  // namespace
