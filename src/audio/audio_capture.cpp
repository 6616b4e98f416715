/*
 * Steers recording from the caller's side, while the work on the sound runs on an audio thread and
 * a chunker thread. warmup starts both and has to come before start, which otherwise returns an
 * error. start and stop take the state from Idle through Recording and Stopping back to Idle and
 * send commands over a channel; samples, timing and flags come back through m_shared, whose parts
 * have their own mutexes or are atomic. stop waits for an acknowledgement, builds the result from
 * the shared buffer and may then ask for a new stream.
 */
#include "audio/audio_capture.h"

#include "audio/audio_log.h"
#include "audio/mic_watchdog.h"
#include "audio/thread_name.h"
#include "framework/app.h"

namespace voxlane::audio {

namespace {
// Five minutes since the last rebuild, three seconds of recording and one second of set-up. All
// three limits are compared with >, so a value exactly on the limit does not count.
constexpr std::uint64_t k_periodic_reload_ms = 300'000;
constexpr std::uint64_t k_periodic_min_recording_ms = 3000;
constexpr std::uint64_t k_slow_setup_ms = 1000;
}  // namespace

// Decides whether a finished recording is followed by a stream rebuild. The periodic reason needs
// both age and length: 300001 ms since the last rebuild fires after a recording of 3001 ms, but
// not after one of 3000 ms. Slow set-up fires by itself: 600 ms and 500 ms add up to 1100 ms, over
// the limit even for a short recording.
ReloadDecision reload_decision(std::uint64_t now_ms, std::uint64_t last_rebuild_ms, const AudioTimingInfo& timing) {
    // The wall clock can be set back; the unsigned difference would then wrap to a huge age, so it
    // counts as 0.
    const std::uint64_t since = now_ms > last_rebuild_ms ? now_ms - last_rebuild_ms : 0;
    ReloadDecision d;
    d.periodic = since > k_periodic_reload_ms && timing.recording_time_ms > k_periodic_min_recording_ms;
    d.slow_setup_ms = timing.worklet_setup_ms + timing.media_stream_setup_ms;
    d.fire = d.periodic || d.slow_setup_ms > k_slow_setup_ms;
    return d;
}

AudioCaptureManager::AudioCaptureManager(std::shared_ptr<CaptureBackend> backend, std::shared_ptr<Clock> clock)
    : m_backend(std::move(backend)), m_clock(std::move(clock)) {}

// The order matters: closing the command channel ends the audio thread, and only when that is
// joined is the chunker's channel closed, since the audio thread holds it too. Both joins are
// needed because destroying a joinable std::thread terminates the process. The joins run without
// the mutex.
AudioCaptureManager::~AudioCaptureManager() {
    {
        std::lock_guard lock(m_audio_thread_mutex);
        if (m_audio_thread) m_audio_thread->commands->close();
    }
    if (m_worker_thread.joinable()) m_worker_thread.join();
    if (m_chunker_channel) m_chunker_channel->close();
    if (m_chunker_thread.joinable()) m_chunker_thread.join();
}

// Once the handle is set, a further call returns success without doing anything.
std::expected<void, std::string> AudioCaptureManager::warmup(framework::App& app) {
    {
        std::lock_guard lock(m_audio_thread_mutex);
        if (m_audio_thread) {
            audio_log()->info("[AUDIO] warmup: already warmed up, skipping");
            return {};
        }
    }
    auto chunker = std::make_shared<ChunkerChannel>();
    try {
        // The thread keeps a reference to the application, which therefore has to stay alive until
        // the thread is joined.
        m_chunker_thread = std::thread([chunker, &app, clock = m_clock] {
            name_current_thread("voxlane-audio-chunker");
            chunker_thread_loop(chunker, app, clock);
        });
    } catch (const std::system_error& e) {
        return std::unexpected(std::string("Failed to spawn chunker thread: ") + e.what());
    }
    // Kept before the audio thread is tried, so that the destructor can end the chunker even if
    // the second thread fails to start.
    m_chunker_channel = chunker;

    auto commands = std::make_shared<AudioCommandChannel>();
    auto ack = std::make_shared<StopAck>();
    // The audio thread works on these shared objects and gets no pointer to the manager itself.
    AudioThreadDeps deps{commands, chunker, m_shared, m_selected_device, ack, m_backend, m_clock};
    try {
        m_worker_thread = std::thread([deps = std::move(deps)]() mutable {
            name_current_thread("voxlane-audio-thread");
            audio_thread_loop(std::move(deps));
        });
    } catch (const std::system_error& e) {
        return std::unexpected(std::string("Failed to spawn audio thread: ") + e.what());
    }
    // Sent before the handle is published, so no command from another method can get into the
    // channel ahead of it.
    if (!commands->send(CmdWarmup{})) return std::unexpected(std::string("Failed to send Warmup: ") + k_channel_closed);
    {
        std::lock_guard lock(m_audio_thread_mutex);
        m_audio_thread = AudioThreadHandle{commands, ack};
    }
    // Counts the first stream as a rebuild, so the periodic reload has to wait its five minutes
    // from here.
    m_last_rebuild_ms.store(m_clock->wall_ms());
    audio_log()->info("[AUDIO] warmup: dispatched Warmup; audio + chunker threads running");
    return {};
}

// Resets all that belongs to one recording before the command is sent, since the audio thread may
// write to it as soon as the command arrives. The state changes to Recording only once the command
// has been accepted.
std::expected<void, std::string> AudioCaptureManager::start(framework::App& app) {
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->value == RecordingState::Recording) return std::unexpected(std::string("Already recording"));
    }
    const auto now = m_clock->wall_ms();
    {
        std::lock_guard lock(m_shared.recording_buffer->mutex);
        m_shared.recording_buffer->value.samples.clear();
    }
    {
        std::lock_guard lock(m_shared.peak_rms->mutex);
        m_shared.peak_rms->value = 0.0f;
    }
    {
        std::lock_guard lock(m_shared.timing->mutex);
        auto& t = m_shared.timing->value;
        t = AudioTimingInfo{};
        t.start_time_ms = now;
        // Carries over the set-up time of the stream in use, which stop later weighs when it
        // decides on a rebuild.
        t.worklet_setup_ms = m_shared.last_stream_setup_ms->load();
        // Taken while the timing mutex is held. Code that needs both has to lock them in this
        // order, or two threads could block each other.
        std::lock_guard name_lock(m_shared.device_name->mutex);
        if (m_shared.device_name->value) t.audio_device_name = *m_shared.device_name->value;
    }
    m_shared.had_speech->store(false);
    // Cleared before the watchdog gets this flag; a true left from the previous recording would
    // pass for a callback of this one.
    m_shared.first_callback_seen->store(false);
    m_shared.start_time_ms->store(now);
    {
        std::lock_guard lock(m_audio_thread_mutex);
        if (!m_audio_thread) return std::unexpected(std::string("Audio thread not warmed up"));
        if (!m_audio_thread->commands->send(CmdStartRecording{}))
            return std::unexpected(std::string("Failed to send StartRecording: ") + k_channel_closed);
    }
    {
        std::lock_guard lock(m_state->mutex);
        m_state->value = RecordingState::Recording;
    }
    spawn_mic_watchdog(m_shared.first_callback_seen, m_state, app, m_clock);
    audio_log()->info("[AUDIO] start: dispatched StartRecording");
    return {};
}

// Ends the recording and returns its result. Check and change of the state share one lock, so of
// two calls at the same time one goes on and the other gets "Not recording".
std::expected<RecordingResult, std::string> AudioCaptureManager::stop() {
    const auto t0 = m_clock->now();
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->value != RecordingState::Recording) return std::unexpected(std::string("Not recording"));
        m_state->value = RecordingState::Stopping;
    }
    {
        const auto stop_time = m_clock->wall_ms();
        std::lock_guard lock(m_shared.timing->mutex);
        auto& t = m_shared.timing->value;
        t.stop_time_ms = stop_time;
        // A start at 10000 and a stop at 14500 give 4500 ms; a clock that was set back gives 0
        // instead of a wrapped value.
        t.recording_time_ms = stop_time > t.start_time_ms ? stop_time - t.start_time_ms : 0;
    }
    {
        std::lock_guard lock(m_audio_thread_mutex);
        if (!m_audio_thread) return std::unexpected(std::string("Audio thread missing"));
        auto& ack = *m_audio_thread->ack;
        // The ticket travels with the command and is what the wait looks for, which ties the
        // acknowledgement to this very stop. The mutex stays locked during the wait, so device
        // changes from other threads are held up until it ends.
        const auto ticket = ack.next_ticket();
        if (!m_audio_thread->commands->send(CmdStopRecording{ticket}))
            return std::unexpected(std::string("Failed to send StopRecording: ") + k_channel_closed);
        // A time-out is no error: the result then holds whatever the buffer has.
        (void)wait_for_stop_ack(ack, ticket, *m_clock);
    }
    // Comes after the wait, so that the audio thread has had its chance to finish with the buffer.
    auto result = build_recording_result(m_shared, *m_clock);
    if (!result) return std::unexpected(result.error());
    {
        std::lock_guard lock(m_shared.timing->mutex);
        // Covers the time from entering stop to the finished result, including the wait for the
        // audio thread.
        m_shared.timing->value.recording_finish_ms = elapsed_ms(t0, m_clock->now());
    }
    // Needs the recording time stored above. It runs before the state returns to Idle, so a caller
    // that waits for Idle has its next start queued behind the rebuild.
    cond_reload_audio_cx_on_stop();
    {
        std::lock_guard lock(m_state->mutex);
        m_state->value = RecordingState::Idle;
    }
    audio_log()->info("[AUDIO] stop: complete, duration={}ms, had_speech={}, audio_bytes={}", result->duration_ms,
                      result->had_speech, result->audio_data.size());
    return result;
}

void AudioCaptureManager::cond_reload_audio_cx_on_stop() {
    const auto now = m_clock->wall_ms();
    ReloadDecision decision;
    {
        // The timing lock ends with this block and is not held while the audio thread's mutex is
        // taken.
        std::lock_guard lock(m_shared.timing->mutex);
        decision = reload_decision(now, m_last_rebuild_ms.load(), m_shared.timing->value);
    }
    if (!decision.fire) return;
    audio_log()->info("[AUDIO] condReloadAudioCxOnStop firing (periodic={}, slow_setup_ms={})", decision.periodic,
                      decision.slow_setup_ms);
    std::lock_guard lock(m_audio_thread_mutex);
    if (!m_audio_thread) return;
    (void)m_audio_thread->commands->send(CmdRebuildStream{});
    // The moment of sending counts as the rebuild, not the moment when the new stream is ready.
    m_last_rebuild_ms.store(m_clock->wall_ms());
}

RecordingState AudioCaptureManager::state() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->value;
}

std::optional<std::string> AudioCaptureManager::selected_device() const {
    std::lock_guard lock(m_selected_device->mutex);
    return m_selected_device->value;
}

// Stores the choice first and then tells the audio thread. Before warmup there is nobody to tell,
// but the choice is not lost, because warmup hands over the same shared object.
void AudioCaptureManager::set_selected_device(std::optional<std::string> name) {
    {
        std::lock_guard lock(m_selected_device->mutex);
        m_selected_device->value = name;
    }
    std::lock_guard lock(m_audio_thread_mutex);
    if (m_audio_thread) (void)m_audio_thread->commands->send(CmdDeviceChanged{std::move(name), true});
}

// Sends the unchanged choice again, with false where set_selected_device sends true, so that the
// audio thread can tell the two cases apart. The name is read before the other mutex is taken, so
// the two locks are not nested.
void AudioCaptureManager::notify_device_changed() {
    auto name = selected_device();
    std::lock_guard lock(m_audio_thread_mutex);
    if (m_audio_thread) (void)m_audio_thread->commands->send(CmdDeviceChanged{std::move(name), false});
}

// Returns a copy made under the lock, so the caller sees a consistent set of figures that later
// recordings do not change.
AudioTimingInfo AudioCaptureManager::timing() const {
    std::lock_guard lock(m_shared.timing->mutex);
    return m_shared.timing->value;
}

}  // namespace voxlane::audio
