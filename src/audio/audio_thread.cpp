/*
 * Runs the command loop that owns the capture stream: a start command resumes it, a stop pauses
 * it, and device changes or a lost stream replace it. Commands are handled one at a time on one
 * thread, so the loop's own fields need no lock. The stream's callbacks touch none of those
 * fields; they pass samples on through the shared capture state and the chunker channel, and
 * report a loss as a new command. While a recording runs, rebuilds are put off until its stop has
 * been acknowledged. After a failed reconnect the loop waits with a deadline, so that it can try
 * again without a command.
 */
#include "audio/audio_thread.h"

#include <algorithm>

#include "audio/audio_log.h"
#include "audio/level_meter.h"
#include "audio/reconnect_backoff.h"

namespace voxlane::audio {

namespace {
constexpr auto k_stop_wait = std::chrono::milliseconds(500);

// The order of the values counts, because `defer` keeps the larger one. Notice compares the input
// devices before rebuilding, Forced rebuilds without asking.
enum class PendingRebuild { None, Notice, Forced };

class AudioThread {
  public:
    explicit AudioThread(AudioThreadDeps deps) : m(std::move(deps)) {}

    void run() {
        audio_log()->info("[AUDIO] audio thread starting");
        for (;;) {
            std::optional<AudioCommand> command;
            // The timed wait is used only outside a recording, since a reconnect must not
            // interfere with the stream in use.
            if (m_retry_at && !m_recording) {
                bool timed_out = false;
                command = m.commands->receive_until(
                    [&](std::condition_variable& cv, std::unique_lock<std::mutex>& lock) {
                        // The function returns true while the deadline is still ahead and false
                        // once it is reached. It measures on the same clock that set `m_retry_at`.
                        if (m.clock->now() >= *m_retry_at) return false;
                        m.clock->wait_until(cv, lock, *m_retry_at);
                        return m.clock->now() < *m_retry_at;
                    },
                    timed_out);
                if (timed_out) {
                    guarded([&] { reconnect(); });
                    // Back to the top, because `reconnect` has either cleared the deadline or set
                    // a new one.
                    continue;
                }
            } else {
                command = m.commands->receive();
            }
            if (!command) break;
            const auto* stop = std::get_if<CmdStopRecording>(&*command);
            // Exceptions are caught here so that the ticket below is signalled even when the
            // stop's handler threw; its caller would otherwise sit out the whole time-out.
            guarded([&] { std::visit([this](const auto& c) { handle(c); }, *command); });
            if (stop) m.ack->signal(stop->ticket);
            // A rebuild asked for during the recording runs once that recording's stop is answered.
            if (stop && m_pending != PendingRebuild::None) {
                // Cleared before the rebuild runs, so a rebuild that throws is not started again
                // by the next stop.
                const auto pending = std::exchange(m_pending, PendingRebuild::None);
                guarded([&] {
                    if (pending == PendingRebuild::Forced)
                        rebuild_for_device_change();
                    else
                        rebuild_if_inputs_changed();
                });
            }
        }
        audio_log()->warn("[AUDIO] audio thread: cmd channel closed, exiting");
        // The stream is closed here, on the thread that used it.
        m_stream.reset();
    }

  private:
    // Logs a standard exception from one command and lets the loop go on to the next.
    template <class F>
    void guarded(F&& body) {
        try {
            body();
        } catch (const std::exception& e) {
            audio_log()->error("[AUDIO] audio thread: {}", e.what());
        }
    }

    // Builds the stream ahead of time so that the first recording only has to resume it. After a
    // failure `m_stream` stays empty and the start command builds it instead.
    void handle(const CmdWarmup&) {
        if (m_stream) {
            audio_log()->info("[AUDIO] Warmup: stream already built, skipping");
            return;
        }
        auto built = build_stream();
        if (!built) {
            audio_log()->error("[AUDIO] Warmup: build_stream failed: {}", built.error());
            return;
        }
        m_stream = std::move(*built);
        audio_log()->info("[AUDIO] Warmup: stream built and paused");
    }

    void handle(const CmdStartRecording&) {
        if (!m_stream) {
            auto built = build_stream();
            if (!built) {
                audio_log()->error("[AUDIO] StartRecording: lazy build_stream failed: {}", built.error());
                return;
            }
            m_stream = std::move(*built);
            stream_back();
        }
        // `build_stream` stored this rate, so it can only be read once a stream exists.
        const std::uint32_t rate = m.shared.sample_rate->load();
        std::uint64_t press_time = 0;
        {
            std::lock_guard lock(m.shared.timing->mutex);
            press_time = m.shared.timing->value.start_time_ms;
        }
        {
            std::lock_guard lock(m.shared.recording_buffer->mutex);
            m.shared.recording_buffer->value.sample_rate = rate;
        }
        // The chunker must learn the rate before samples reach it, so this goes out before
        // capturing is switched on.
        m.chunker->send(ChunkerStart{rate, press_time});
        // Set before resume(), because `on_input_data` drops blocks while the flag is false and
        // the start of the speech would be lost.
        m.shared.capturing->store(true);
        const auto t0 = m.clock->now();
        auto played = m_stream->resume();
        if (!played) {
            // A stream whose server went away unnoticed: one fresh build before the recording is given up.
            audio_log()->warn("[AUDIO] StartRecording: stream.play() failed: {} - rebuilding", played.error());
            m_stream.reset();
            if (auto built = build_stream()) {
                m_stream = std::move(*built);
                stream_back();
                played = m_stream->resume();
            } else {
                played = std::unexpected(built.error());
            }
        }
        if (!played) {
            audio_log()->error("[AUDIO] StartRecording: stream.play() failed: {}", played.error());
            // Undoes the switch above. `m_recording` is still false, so the command loop is free
            // to run the reconnect planned next.
            m.shared.capturing->store(false);
            lost_and_retry();
            return;
        }
        audio_log()->info("[LATENCY] stream.play() took {:.1f}ms", elapsed_ms_fraction(t0, m.clock->now()));
        m_recording = true;
    }

    void handle(const CmdStopRecording&) {
        // Switched off before the pause, so blocks that still arrive while the stream is stopping
        // are dropped.
        m.shared.capturing->store(false);
        m_recording = false;
        if (m_stream) {
            const auto t0 = m.clock->now();
            if (auto paused = m_stream->pause(); paused)
                audio_log()->info("[LATENCY] stream.pause() took {:.1f}ms", elapsed_ms_fraction(t0, m.clock->now()));
            else
                audio_log()->error("[AUDIO] StopRecording: stream.pause() failed: {}", paused.error());
        }
        // Sent even without a stream or after a failed pause, so that the chunker still learns
        // that the recording is over.
        m.chunker->send(ChunkerStop{});
    }

    void handle(const CmdRebuildStream&) {
        if (defer("RebuildStream", PendingRebuild::Forced)) return;
        rebuild("[AUDIO] RebuildStream: dropping + rebuilding", "[AUDIO] RebuildStream: rebuilt successfully",
                "[AUDIO] RebuildStream: build failed: ");
    }

    void handle(const CmdDeviceChanged& change) {
        // The deferred kind keeps the distinction made below: a user's choice is later rebuilt
        // without a check, a plain notice is compared first.
        if (defer("DeviceChanged", change.selection ? PendingRebuild::Forced : PendingRebuild::Notice)) return;
        if (change.selection)
            rebuild_for_device_change();
        else
            rebuild_if_inputs_changed();
    }

    // The blocks captured before the loss stay in the recording; the stream is rebuilt once no
    // recording needs it, and again on the back-off while the server stays away.
    void handle(const CmdStreamLost& lost) {
        audio_log()->error("[AUDIO] capture stream lost: {}", lost.error);
        // The broken stream object is kept until the stop. `m_lost` then makes a failed rebuild go
        // on with the back-off.
        if (defer("StreamLost", PendingRebuild::Forced)) {
            m_lost = true;
            return;
        }
        m_lost = true;
        // Must be emptied first: `reconnect` takes an existing stream as a sign that nothing needs
        // building.
        m_stream.reset();
        reconnect();
    }

    // One attempt to build the stream again; on failure the next one waits out the back-off.
    void reconnect() {
        m_retry_at.reset();
        if (m_stream) {
            stream_back();
            return;
        }
        auto built = build_stream();
        if (!built) {
            const auto wait = m_backoff.next();
            audio_log()->warn("[AUDIO] reconnect: build failed: {} - next attempt in {}ms", built.error(),
                              wait.count());
            m_retry_at = m.clock->now() + wait;
            return;
        }
        m_stream = std::move(*built);
        stream_back();
        audio_log()->info("[AUDIO] reconnect: capture stream rebuilt");
    }

    void lost_and_retry() {
        m_lost = true;
        // A deadline already set is kept, so a further failure neither pushes the planned attempt
        // back nor draws another step from the back-off.
        if (!m_retry_at) m_retry_at = m.clock->now() + m_backoff.next();
    }

    // Called wherever a stream has replaced a missing or broken one. The three resets belong
    // together: a leftover deadline would start a needless reconnect, and a leftover `m_lost`
    // would force a rebuild on the next notice.
    void stream_back() {
        m_lost = false;
        m_retry_at.reset();
        m_backoff.reset();
    }

    // While a recording runs its stream stays: the rebuild is remembered (the strongest kind wins).
    bool defer(const char* what, PendingRebuild kind) {
        // True means the request has been stored and the caller must return without touching the
        // stream.
        if (!m_recording) return false;
        // A Notice after a Forced leaves Forced in place; a Forced after a Notice replaces it.
        m_pending = std::max(m_pending, kind);
        audio_log()->info("[AUDIO] {}: recording in progress, rebuild deferred until it stops", what);
        return true;
    }

    // Notices come for every device of the server, outputs and bursts included; only a change of
    // the input devices or of the default input needs a new stream.
    void rebuild_if_inputs_changed() {
        // The stream is kept only if it exists, is not known to be lost, and the devices equal
        // those seen by the last successful build.
        if (m_stream && !m_lost && m_last_build && snapshot() == *m_last_build) {
            audio_log()->info("[AUDIO] DeviceChanged: input devices unchanged, keeping the stream");
            return;
        }
        rebuild_for_device_change();
    }

    void rebuild_for_device_change() {
        rebuild("[AUDIO] DeviceChanged: dropping host + stream", "[AUDIO] DeviceChanged: rebuilt against new device",
                "[AUDIO] DeviceChanged: build failed: ");
    }

    // Drops the stream and builds a new, paused one; on failure the slot stays empty and the next
    // StartRecording tries again.
    void rebuild(const char* dropping, const char* rebuilt, const char* failed) {
        audio_log()->info(dropping);
        // The old stream is closed before the new one is opened, so the two never exist side by
        // side.
        m_stream.reset();
        auto built = build_stream();
        if (!built) {
            audio_log()->error("{}{}", failed, built.error());
            // After a loss the server may still be on its way back: the back-off keeps trying.
            if (m_lost) lost_and_retry();
            return;
        }
        m_stream = std::move(*built);
        stream_back();
        audio_log()->info(rebuilt);
    }

    // Failures are not reported: a list that cannot be read leaves `ids` empty, and a missing
    // default leaves `default_id` unset.
    InputDeviceSnapshot snapshot() {
        InputDeviceSnapshot out;
        if (auto devices = m.backend->input_devices())
            for (auto& d : *devices) out.ids.push_back(d.id);
        if (auto def = m.backend->default_input()) out.default_id = def->id;
        return out;
    }

    std::expected<std::unique_ptr<CaptureStream>, std::string> build_stream() {
        const auto t0 = m.clock->now();
        // Taken before the device is chosen. If the devices change while the stream is being
        // built, the next notice sees a difference and rebuilds; a later snapshot would hide that
        // change.
        auto before = snapshot();
        std::optional<std::string> selected;
        {
            std::lock_guard lock(m.selected_device->mutex);
            // Copied so that the lock is not held during the backend calls below.
            selected = m.selected_device->value;
        }
        std::optional<InputDevice> device;
        // Devices are matched by name. A chosen device that is absent falls back to the default
        // input, while a failed enumeration ends the build.
        if (selected) {
            auto devices = m.backend->input_devices();
            if (!devices) return std::unexpected("Failed to enumerate input devices: " + devices.error());
            auto it = std::find_if(devices->begin(), devices->end(),
                                   [&](const InputDevice& d) { return d.name == *selected; });
            if (it != devices->end())
                device = *it;
            else
                audio_log()->warn("Selected device '{}' not found, falling back to default", *selected);
        }
        if (!device) device = m.backend->default_input();
        if (!device) return std::unexpected(std::string("No input device available"));

        const std::string name = device->name.empty() ? "unknown" : device->name;
        audio_log()->info("[AUDIO] build_stream: device={}", name);
        {
            std::lock_guard lock(m.shared.device_name->mutex);
            m.shared.device_name->value = name;
        }
        auto format = m.backend->default_format(*device);
        if (!format) return std::unexpected("Failed to get default input config: " + format.error());
        m.shared.sample_rate->store(format->sample_rate);

        StreamCallbacks callbacks;
        // Captures copies of what it needs and not `this`, because it runs outside the audio
        // thread.
        callbacks.on_data = [shared = m.shared, chunker = m.chunker, clock = m.clock,
                             channels = format->channels](std::span<const float> block) {
            on_input_data(shared, *chunker, *clock, channels, block);
        };
        // On the sound system's thread: the audio thread is told, and rebuilds on its own.
        callbacks.on_error = [commands = std::weak_ptr<AudioCommandChannel>(m.commands)](const std::string& error) {
            // The weak pointer keeps the callback from holding the channel open; once the channel
            // is gone the report is dropped.
            if (auto channel = commands.lock()) (void)channel->send(CmdStreamLost{error});
        };
        auto stream = m.backend->open(*device, *format, std::move(callbacks));
        if (!stream) return std::unexpected("Failed to build input stream: " + stream.error());
        // A new stream has to wait for a start command. If the pause fails the stream is still
        // usable, since blocks are ignored while `capturing` is false.
        if (auto paused = (*stream)->pause(); !paused)
            audio_log()->warn("[AUDIO] build_stream: initial pause() failed: {}", paused.error());

        const auto took = elapsed_ms(t0, m.clock->now());
        m.shared.last_stream_setup_ms->store(took);
        audio_log()->info("[LATENCY] build_input_stream() took {}ms", took);
        // Updated only after success, so it describes the devices behind the stream being
        // returned.
        m_last_build = std::move(before);
        return std::move(*stream);
    }

    AudioThreadDeps m;
    std::unique_ptr<CaptureStream> m_stream;
    std::optional<InputDeviceSnapshot> m_last_build;
    // True from a successful resume until the stop command; `defer` relies on it.
    bool m_recording = false;
    PendingRebuild m_pending = PendingRebuild::None;
    // The stream went away with the server and has not been rebuilt yet.
    bool m_lost = false;
    // Empty while no reconnect is planned.
    std::optional<Clock::Instant> m_retry_at;
    ReconnectBackoff m_backoff;
};
}  // namespace

bool wait_for_stop_ack(StopAck& ack, std::uint64_t ticket, Clock& clock) {
    std::unique_lock lock(ack.mutex);
    // Fixed once, so early wake-ups do not lengthen the wait.
    const auto deadline = clock.now() + k_stop_wait;
    // `handled` holds the highest ticket so far, so a caller with ticket 3 is also let through
    // when 4 has been signalled. The loop goes back to waiting after wake-ups for earlier tickets.
    while (ack.handled < ticket) {
        if (clock.now() >= deadline) {
            audio_log()->warn("[AUDIO] stop: timed out waiting for StopRecording ack ({}ms)", k_stop_wait.count());
            return false;
        }
        clock.wait_until(ack.cv, lock, deadline);
    }
    return true;
}

void audio_thread_loop(AudioThreadDeps deps) { AudioThread(std::move(deps)).run(); }

void on_input_data(const CaptureShared& shared, ChunkerChannel& chunker, Clock& clock, unsigned channels,
                   std::span<const float> block) {
    // The stream may still deliver blocks outside a recording; they are dropped here before any
    // lock is taken.
    if (!shared.capturing->load()) return;
    if (!shared.first_callback_seen->load()) {
        const auto now = clock.wall_ms();
        const auto start = shared.start_time_ms->load();
        // Wall time can step backwards, so the difference is held at 0: start 1000 and now 1250
        // give 250, now 990 gives 0 and not a huge unsigned number.
        const std::uint64_t latency = now > start ? now - start : 0;
        audio_log()->info("[LATENCY] first audio callback at +{}ms after StartRecording", latency);
        {
            std::lock_guard lock(shared.timing->mutex);
            shared.timing->value.media_stream_setup_ms = latency;
        }
        shared.first_callback_seen->store(true);
    }
    const float rms = block_rms(block);
    {
        std::lock_guard lock(shared.peak_rms->mutex);
        if (rms > shared.peak_rms->value) shared.peak_rms->value = rms;
    }
    // Set once a block is louder than the threshold and not cleared here, so a single such block
    // marks the recording.
    if (rms > k_speech_rms) shared.had_speech->store(true);
    auto mono = downmix_to_mono(block, channels);
    {
        // The samples are copied into the recording first, because the send below moves `mono`
        // away.
        std::lock_guard lock(shared.recording_buffer->mutex);
        auto& samples = shared.recording_buffer->value.samples;
        samples.insert(samples.end(), mono.begin(), mono.end());
    }
    chunker.send(ChunkerSamples{std::move(mono)});
}

}  // namespace voxlane::audio
