/*
 * Polls a shared flag and the recording state from a detached thread and emits one warning toast
 * if neither ends the wait in time. The spawner moves shared ownership of the flag, the state and
 * the clock into the thread, so they live as long as it needs them; the app is held by reference
 * and must outlive the thread.
 */
#include "audio/mic_watchdog.h"


#include <thread>

#include "audio/audio_log.h"
#include "audio/thread_name.h"
#include "framework/app.h"

namespace voxlane::audio {

namespace {
constexpr auto k_poll = std::chrono::milliseconds(100);
constexpr std::uint64_t k_timeout_ms = 5000;
}  // namespace

void mic_watchdog_loop(std::shared_ptr<std::atomic<bool>> first_callback_seen,
                       std::shared_ptr<Guarded<RecordingState>> state, framework::App& app, Clock& clock) {
    const auto t0 = clock.now();
    for (;;) {
        clock.sleep_for(k_poll);
        if (first_callback_seen->load()) return;
        {
            std::lock_guard lock(state->mutex);
            if (state->value != RecordingState::Recording) return;
        }
        const auto elapsed = elapsed_ms(t0, clock.now());
        // Time is looked at once per poll, so the warning comes at the first poll at or past the
        // limit: 4999 ms goes round again, 5000 ms warns.
        if (elapsed < k_timeout_ms) continue;
        audio_log()->warn("[AUDIO] mic-access watchdog: {} ms without first sample", elapsed);
        app.emit_json_text("overlay:toast",
                           R"({"descriptionKey":"toast.micAccessTimeoutDesc","duration":8000,)"
                           R"("messageKey":"toast.micAccessTimeout","type":"warning"})");
        return;
    }
}

void spawn_mic_watchdog(std::shared_ptr<std::atomic<bool>> first_callback_seen,
                        std::shared_ptr<Guarded<RecordingState>> state, framework::App& app,
                        std::shared_ptr<Clock> clock) {
    try {
        std::thread([first = std::move(first_callback_seen), state = std::move(state), &app,
                     clock = std::move(clock)]() mutable {
            name_current_thread("voxlane-mic-watchdog");
            // An exception leaving a thread's function would end the process, so it is caught and
            // logged here.
            try {
                mic_watchdog_loop(std::move(first), std::move(state), app, *clock);
            } catch (const std::exception& e) {
                audio_log()->error("[AUDIO] mic-access watchdog: {}", e.what());
            }
        }).detach();
    } catch (const std::system_error&) {
        // No watchdog for this recording.
    }
}

}  // namespace voxlane::audio
