/*
 * Starts and stops recordings and decides what becomes of the audio. A start keeps the capture
 * lock until the overlay is told about it; a stop holds that lock just long enough to get the
 * recording, then weighs the key's hold against detected speech. Audio that passes goes either to
 * a native transcription task or to the front end by event. The shared key state is locked only to
 * exchange timestamps and flags, and is released before events are emitted or audio is stopped.
 */
#include "hotkey/fn_key/fn_key_handlers.h"

#include <optional>
#include <utility>

#include "framework/log.h"
#include "hotkey/overlay_size.h"
#include "hotkey/transcription_tasks.h"

namespace voxlane::hotkey::fn_key {

namespace {

using framework::Json;
using framework::OrderedJson;

auto handlers_log() { return log::module("fn_key::handlers"); }

// Together with the next limit this sorts recordings without speech by hold: up to 2000 ms they
// vanish silently, from 2001 to 4999 ms a toast explains why, and from 5000 ms they are
// transcribed anyway. With speech, the hold does not matter.
constexpr std::uint64_t k_always_transcribe_ms = 5000;
constexpr std::uint64_t k_silence_hint_ms = 2000;
constexpr std::uint64_t k_notes_toggle_ms = 300;

// The audio capture's stop: none when the manager is not managed (or its lock is poisoned), else the
// recording or the capture's error text. The lock is held for the stop only.
std::optional<std::expected<RecordingResult, std::string>> stop_audio(const FnKeyServices& services) {
    if (!services.neighbours) return std::nullopt;
    auto audio = services.neighbours->lock_audio_capture();
    if (!audio) return std::nullopt;
    return audio->stop();
}

// The stop of a recording that may go on to transcription, logged as "{stopped}. Duration: {}ms,
// had_speech: {}" or "{failed}: {}"; without a recording the overlay is hidden.
std::optional<RecordingResult> stop_audio_or_hide(framework::App& app, const FnKeyServices& services,
                                                  const char* stopped_text, const char* failed_text) {
    auto stopped = stop_audio(services);
    // Two layers: the outer optional says whether there was a capture to ask, the inner expected
    // whether its stop succeeded. Only a failed stop has an error to log, but both failures hide
    // the overlay.
    if (stopped && *stopped) {
        handlers_log()->info("{}. Duration: {}ms, had_speech: {}", stopped_text, (*stopped)->duration_ms,
                             (*stopped)->had_speech);
        return std::move(**stopped);
    }
    if (stopped) handlers_log()->error("{}: {}", failed_text, stopped->error());
    app.emit("overlay:recording-state", overlay_state("hidden"));
    return std::nullopt;
}

// The hold since `hold_start_instant`, which is cleared; 0 when none was stored.
std::uint64_t take_hold(FnKeyState& s, std::uint64_t now) {
    const std::uint64_t hold = s.hold_start_instant ? elapsed_ms(now, *s.hold_start_instant) : 0;
    // Cleared so that another release without a new press in between measures 0, not the time
    // since an old press.
    s.hold_start_instant.reset();
    return hold;
}

// Used for dictations; the notes path builds a shorter toast without buttons and with a duration
// of 3000.
OrderedJson no_audio_toast() {
    return OrderedJson{{"type", "warning"},
                {"message", "No audio detected"},
                {"description", "No sound was detected from your microphone"},
                {"action", {{"label", "Troubleshoot"}, {"event", "open-troubleshoot-article"}}},
                {"cancel", {{"label", "Dismiss"}, {"event", "dismiss-toast"}}},
                {"duration", 8000}};
}

}  // namespace

OrderedJson fn_hotkey_event(const char* event_type, std::uint64_t timestamp, const char* hotkey) {
    return OrderedJson{{"eventType", event_type}, {"timestamp", timestamp}, {"hotkey", hotkey}};
}

// The front end gets both the hold and the verdict drawn from it: 250 ms gives isToggle true, 300
// ms gives false.
OrderedJson notes_hotkey_up(std::uint64_t timestamp, std::uint64_t hold_ms) {
    return OrderedJson{{"eventType", "hotkey-up"},
                {"timestamp", timestamp},
                {"hotkey", k_fn_notes_hotkey},
                {"holdDurationMs", hold_ms},
                {"isToggle", hold_ms < k_notes_toggle_ms}};
}

OrderedJson overlay_state(const char* state, const std::string& mode) {
    return OrderedJson{{"state", state}, {"mode", mode}};
}

bool start_recording(framework::App& app, const FnKeyServices& services, const std::string& mode) {
    handlers_log()->debug("[RECORDING-DEBUG] start_recording: ENTER (mode={})", mode);
    if (!services.neighbours) return false;
    auto& neighbours = *services.neighbours;
    // Held until the function returns, so a stop that needs the same lock cannot slip in between
    // the audio start and the overlay's "recording" event.
    auto audio = neighbours.lock_audio_capture();
    if (!audio) return false;
    // Audio comes first because it is the one step whose failure ends the start; nothing has been
    // saved or shown by then.
    if (auto started = audio->start(app); !started) {
        handlers_log()->error("Failed to start native audio recording: {}", started.error());
        return false;
    }
    handlers_log()->info("Native audio recording started (Fn key, mode: {})", mode);
    // From here on failures are tolerated: a lost application or context costs extra information,
    // not the recording. Both are taken before the overlay is shown.
    if (auto saved = neighbours.save_frontmost_app(app); !saved)
        handlers_log()->warn("Failed to save frontmost app: {}", saved.error());
    // The lookup thread is started only for a browser whose application id is known, since the id
    // is its argument.
    if (auto context = neighbours.capture_full_context(app);
        context && context->is_browser && context->app_id)
        neighbours.spawn_browser_app_thread(*context->app_id);
    position_overlay_window(app, services);
    app.emit("overlay:recording-state", overlay_state("recording", mode));
    return true;
}

void position_overlay_window(framework::App& app, const FnKeyServices& services) {
    framework::Window* overlay = app.window("overlay");
    if (overlay == nullptr || !services.neighbours) return;
    const auto size = overlay_placement_size(*overlay, *services.neighbours);
    // Without a calculated position the overlay is still shown, just not moved.
    if (auto position = services.neighbours->calculate_overlay_position(app, size.width, size.height)) {
        handlers_log()->info("Setting overlay position: x={}, y={} (physical pixels)", position->x,
                             position->y);
        overlay->set_position(*position);
    }
    overlay->show();
}

void handle_fn_released(framework::App& app, const FnKeyServices& services, LockedRecord<FnKeyState>& state) {
    handlers_log()->debug("[RECORDING-DEBUG] handle_fn_released: ENTER");
    if (!is_toggle_mode(state)) play_feedback(app, services, audio::SoundType::Stop);
    const auto timestamp = services.clock->timestamp_ms();
    // Two clock readings: the timestamp goes out in the event, while this one is compared with the
    // stored hold start. It is read before the state lock is taken, so waiting for the lock does
    // not lengthen the hold.
    const auto now = services.clock->now_ms();
    std::uint64_t hold = 0;
    bool toggling = false;
    if (auto lock = state.lock()) {
        auto& s = **lock;
        s.release_instant = now;
        toggling = s.is_toggle_mode;
        // While toggling, the stored hold start is left alone, because this release does not end
        // the recording.
        if (!toggling) hold = take_hold(s, now);
    } else {
        // The release still goes through with a hold of 0 and toggling false, so the recording is
        // stopped and kept only if it has speech.
        handlers_log()->error("Failed to lock state for duration calculation!");
    }
    handlers_log()->debug("[RECORDING-DEBUG] handle_fn_released: hold_duration_ms={}, is_toggle_mode={}",
                          hold, toggling);
    handlers_log()->debug("[RECORDING-DEBUG] handle_fn_released: Emitting hotkey-up event");
    // Sent in toggle mode too, and before the audio is stopped.
    app.emit("hotkey-up", fn_hotkey_event("hotkey-up", timestamp));
    if (toggling) {
        handlers_log()->debug("[RECORDING-DEBUG] handle_fn_released: In toggle mode, NOT stopping recording");
        return;
    }
    handlers_log()->debug("[RECORDING-DEBUG] handle_fn_released: Calling stop_recording(hold_duration_ms={})",
                          hold);
    stop_recording(app, services, hold);
}

void stop_recording(framework::App& app, const FnKeyServices& services, std::uint64_t hold_duration_ms) {
    handlers_log()->debug("[RECORDING-DEBUG] stop_recording: ENTER (hold_duration_ms={})", hold_duration_ms);
    auto stopped = stop_audio_or_hide(app, services, "Native audio recording stopped (Fn key)",
                                      "Failed to stop native audio recording");
    if (!stopped) return;
    auto& recording = *stopped;
    // The hold is the key's, not the length of the audio. Without speech, 1500 ms ends silently,
    // 3000 ms brings the toast and 5000 ms passes; 300 ms with speech passes as well.
    if (hold_duration_ms < k_always_transcribe_ms && !recording.had_speech) {
        if (hold_duration_ms > k_silence_hint_ms) {
            handlers_log()->info("No speech detected after {}ms (< 5s) - showing troubleshoot notification",
                                 hold_duration_ms);
            app.emit("overlay:toast", no_audio_toast());
        } else {
            handlers_log()->debug(
                "[RECORDING-DEBUG] stop_recording: Short recording ({}ms) with no speech - silent dismissal",
                hold_duration_ms);
        }
        app.emit("overlay:recording-state", overlay_state("hidden"));
        return;
    }
    handlers_log()->debug(
        "[RECORDING-DEBUG] stop_recording: Proceeding to transcription (duration={}ms, had_speech={})",
        hold_duration_ms, recording.had_speech);
    handlers_log()->debug(
        "[RECORDING-DEBUG] stop_recording: Has speech! Emitting native-recording-complete (duration={}ms, "
        "audio_bytes={})",
        recording.duration_ms, recording.audio_data.size());
    // Sent before the transcription path is chosen, so the front end has the recording in both
    // fallbacks below.
    app.emit("native-recording-complete", to_json(recording));
    // Not null here: `stop_audio` yields a recording only when the neighbours exist.
    auto& neighbours = *services.neighbours;
    if (!neighbours.native_transcription_enabled()) {
        app.emit("overlay:recording-state", overlay_state("processing"));
        handlers_log()->info("Using React transcription path (native disabled)");
        return;
    }
    // The context is moved through the favicon step and replaced by its result; with none
    // captured, the task runs without one.
    std::optional<insertion::AppContext> context = neighbours.get_captured_context();
    if (context) context = neighbours.fetch_favicon_async(std::move(*context), app);
    auto manager = neighbours.transcription_manager();
    // A missing manager is no dead end for a dictation: the recording event is already out, so the
    // overlay goes to "processing" as on the front-end path.
    if (!manager) {
        handlers_log()->error("TranscriptionManager not available, using React path");
        app.emit("overlay:recording-state", overlay_state("processing"));
        return;
    }
    std::vector<std::uint8_t> audio = recording.audio_data;
    handlers_log()->info("Spawning native transcription task (Fn key): {} bytes, {}ms", audio.size(),
                         recording.duration_ms);
    // Emitted before the task is called, so that an overlay state coming from the task cannot be
    // overwritten by this one.
    app.emit("overlay:recording-state", overlay_state("processing"));
    fn_key_transcription_task(app, std::move(audio), std::move(context), std::move(manager),
                              recording.duration_ms);
}

void cancel_dictation(framework::App&, const FnKeyServices& services) {
    // The result is used for the log alone; the audio is freed with it on return. With no capture
    // to stop there is nothing to log either.
    auto stopped = stop_audio(services);
    if (!stopped) return;
    if (*stopped)
        handlers_log()->info("Dictation cancelled for mode switch to notes. Discarded {}ms of audio.",
                             (*stopped)->duration_ms);
    else
        handlers_log()->warn("Failed to stop audio for mode switch: {}", stopped->error());
}

bool start_notes_recording(framework::App& app, const FnKeyServices& services,
                           LockedRecord<FnKeyState>& state) {
    play_feedback(app, services, audio::SoundType::Start);
    const auto timestamp = services.clock->timestamp_ms();
    const auto now = services.clock->now_ms();
    // Stored before the audio starts, so the hold counts from the handling of the press and
    // includes the capture's start-up time. It stays stored if the start then fails.
    if (auto lock = state.lock()) (*lock)->hold_start_instant = now;
    app.emit("notes-hotkey-down", fn_hotkey_event("hotkey-down", timestamp, k_fn_notes_hotkey));
    return start_recording(app, services, "hold");
}

void stop_notes_recording(framework::App& app, const FnKeyServices& services,
                          LockedRecord<FnKeyState>& state) {
    play_feedback(app, services, audio::SoundType::Stop);
    const auto timestamp = services.clock->timestamp_ms();
    const auto now = services.clock->now_ms();
    std::uint64_t hold = 0;
    if (auto lock = state.lock()) {
        (*lock)->release_instant = now;
        // If the state cannot be locked, the hold stays 0: the event then reports a toggle, and
        // only detected speech keeps the recording.
        hold = take_hold(**lock, now);
    }
    app.emit("notes-hotkey-up", notes_hotkey_up(timestamp, hold));
    auto stopped =
        stop_audio_or_hide(app, services, "Notes recording stopped", "Failed to stop notes recording");
    if (!stopped) return;
    auto& recording = *stopped;
    // The dictation's limits with the test turned round: 5000 ms passes without speech, 4999 ms
    // needs it.
    if (hold >= k_always_transcribe_ms || recording.had_speech) {
        handlers_log()->info("Notes recording proceeding to transcription (duration={}ms, had_speech={})",
                             hold, recording.had_speech);
    } else {
        if (hold > k_silence_hint_ms) {
            handlers_log()->info("Notes recording with no speech after {}ms (< 5s)", hold);
            app.emit("overlay:toast",
                     OrderedJson{{"type", "warning"}, {"message", "No audio detected"}, {"duration", 3000}});
        } else {
            handlers_log()->info("Short notes recording ({}ms) with no speech - silent dismissal", hold);
        }
        app.emit("overlay:recording-state", overlay_state("hidden"));
        return;
    }
    auto& neighbours = *services.neighbours;
    if (!neighbours.native_transcription_enabled()) {
        // Unlike a dictation, a note is announced with this event only when the front end is to
        // transcribe it; the native path below does not send it.
        app.emit("native-recording-complete", to_json(recording));
        app.emit("overlay:recording-state", overlay_state("processing"));
        handlers_log()->info("Using React transcription path for notes (native disabled)");
        return;
    }
    auto manager = neighbours.transcription_manager();
    if (!manager) {
        handlers_log()->error("TranscriptionManager not available for notes");
        // There is no fallback here: the front end was not given the recording, so the overlay is
        // hidden and the note is dropped.
        app.emit("overlay:recording-state", overlay_state("hidden"));
        return;
    }
    std::vector<std::uint8_t> audio = recording.audio_data;
    handlers_log()->info("Spawning notes transcription task: {} bytes, {}ms", audio.size(),
                         recording.duration_ms);
    app.emit("overlay:recording-state", overlay_state("processing"));
    // No application context is passed on, unlike for a dictation.
    notes_transcription_task(app, std::move(audio), std::move(manager), recording.duration_ms);
}

}  // namespace voxlane::hotkey::fn_key
