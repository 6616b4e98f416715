/*
 * Carries presses and releases of the dictation and notes hotkeys to the pages as events, and for
 * dictation also drives the native recording. A dictation press starts the audio and shows the
 * overlay; the release stops it and hands the result to native transcription or leaves it to the
 * page. Each handler holds the lock on its own hotkey's state for the whole event. The neighbours
 * in `HotkeyServices` may be null: key events then still go out, without a recording.
 */
#include "hotkey/hotkey_handlers.h"

#include <chrono>
#include <memory>

#include "framework/log.h"
#include "hotkey/hotkey_services.h"
#include "hotkey/overlay_size.h"
#include "hotkey/transcription_tasks.h"

namespace voxlane::hotkey {

namespace {

using framework::Json;
using framework::OrderedJson;
using framework::plugins::ShortcutState;

auto logger() { return log::module("hotkey"); }

// The log line of the repeat spells out this delay as text, so the two have to change together.
constexpr std::chrono::milliseconds k_overlay_repeat_delay{300};

// Gives 0 when the instants are equal or reversed; a negative count cast to unsigned would become
// a huge interval. Fractions are cut off, so 400.9 ms counts as 400 and still meets a threshold of
// 400.
std::uint64_t whole_ms_between(MonotonicInstant from, MonotonicInstant to) {
    if (to <= from) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

// `HotkeyEvent`, its members in the record's order.
OrderedJson hotkey_event(const char* type, std::uint64_t timestamp, const std::string& hotkey) {
    return OrderedJson{{"eventType", type}, {"timestamp", timestamp}, {"hotkey", hotkey}};
}

OrderedJson recording_state(const char* state) { return OrderedJson{{"state", state}, {"mode", "hold"}}; }

// Falls back to default services when the application has none registered. The handlers use
// `clock` and `recordings` without a null check, so a default-made object must bring both; only
// `neighbours` is tested.
std::shared_ptr<HotkeyServices> services_of(framework::App& app) {
    auto services = app.states().get<HotkeyServices>();
    return services ? services : std::make_shared<HotkeyServices>();
}

void place_and_show_overlay(framework::App& app, HotkeyNeighbours& neighbours) {
    framework::Window* overlay = app.window("overlay");
    if (overlay == nullptr) {
        logger()->error("Overlay window NOT FOUND!");
        return;
    }
    logger()->info("Found overlay window, positioning and showing...");
    const auto size = overlay_placement_size(*overlay, neighbours);
    // Without a calculated position the overlay is shown where it already is.
    if (auto position = neighbours.calculate_overlay_position(app, size.width, size.height))
        overlay->set_position(*position);
    overlay->show();
    logger()->info("Overlay window shown");
    overlay->set_shadow(false);
    // Comes after `show`, which may take the focus, so that the user's application has it back
    // while dictating. The outer test is for a successful lookup, the inner one for a window
    // having been saved at all.
    if (auto saved = neighbours.get_saved_hwnd(); saved && *saved) {
        (void)neighbours.activate_window(app, **saved);
        logger()->info("Restored focus to user's app after overlay show");
    }
}

void emit_recording_overlay(framework::App& app, bool authenticated) {
    app.emit("overlay:recording-state", recording_state("recording"));
    app.emit("overlay:auth-status", Json{{"isAuthenticated", authenticated}});
}

void start_recording_steps(framework::App& app, HotkeyServices& services) {
    auto& neighbours = *services.neighbours;
    logger()->info("Native audio recording started");
    // The frontmost application and its context have to be read before the overlay is shown, or
    // the overlay itself could be the one found. A failed save is only logged, and the recording
    // goes on.
    if (auto saved = neighbours.save_frontmost_app(app); !saved)
        logger()->warn("Failed to save frontmost app: {}", saved.error());
    if (auto context = neighbours.capture_full_context(app); context && context->is_browser && context->app_id)
        neighbours.spawn_browser_app_thread(*context->app_id);
    place_and_show_overlay(app, neighbours);
    logger()->info("Emitting overlay:recording-state with state=recording");
    app.emit("overlay:recording-state", recording_state("recording"));
    const bool authenticated = neighbours.is_authenticated();
    logger()->info("Emitting overlay:auth-status with isAuthenticated={}", authenticated);
    app.emit("overlay:auth-status", Json{{"isAuthenticated", authenticated}});

    // The overlay may have missed the first pair while its page was still loading. The repeat belongs
    // to this recording only: once any stop ended it, a late repeat would show "recording" over
    // whatever the release showed.
    const auto number = services.recordings->started();
    // The callback runs after this function has returned, so it shares ownership of what it needs
    // instead of keeping `services`. `app` is held as a plain pointer and must still exist then.
    // If a 100 ms recording is followed at once by another, the first callback finds its number
    // ended and sends nothing.
    auto recordings = services.recordings;
    auto neighbours_ref = services.neighbours;
    framework::App* handle = &app;
    services.clock->after(app, k_overlay_repeat_delay, [handle, recordings, neighbours_ref, number] {
        if (!recordings->is_running(number)) return;
        emit_recording_overlay(*handle, neighbours_ref->has_auth_token());
        logger()->info("Re-emitted overlay events after 300ms delay");
    });
}

void on_press(framework::App& app, HotkeyServices& services, HotkeyState& state, const HotkeyBinding& binding,
              MonotonicInstant now, std::uint64_t timestamp) {
    // With a threshold of 400, a release at 1000 and a press at 1300 are 300 ms apart and count as
    // a double tap; exactly 400 still does. The first press ever has no earlier release and cannot
    // be one.
    const bool double_tap = binding.double_tap_enabled && state.last_release &&
                            whole_ms_between(*state.last_release, now) <= binding.double_tap_threshold_ms;
    if (double_tap) {
        state.is_toggle_recording = !state.is_toggle_recording;
        app.emit("hotkey-double-tap", hotkey_event("double-tap", timestamp, binding.hotkey));
        logger()->info("Double-tap detected, toggle recording: {}", state.is_toggle_recording);
        // Uses up the release so that it cannot pair with another press. The release of this
        // second tap stores a new one, so a quick third press pairs again.
        state.last_release.reset();
        // A double tap starts no audio and sends no "hotkey-down", yet its release still runs
        // through `on_release`.
        return;
    }
    // A missing neighbour, an unavailable audio capture or a failed start skips the overlay steps
    // only; "hotkey-down" goes out in each case.
    if (services.neighbours) {
        if (auto audio = services.neighbours->lock_audio_capture()) {
            if (auto started = audio->start(app); !started)
                logger()->error("Failed to start native audio recording: {}", started.error());
            else
                start_recording_steps(app, services);
        }
    }
    app.emit("hotkey-down", hotkey_event("hotkey-down", timestamp, binding.hotkey));
    logger()->info("Hotkey pressed");
}

void start_native_transcription(framework::App& app, HotkeyNeighbours& neighbours, RecordingResult& recording) {
    std::optional<insertion::AppContext> context = neighbours.get_captured_context();
    if (context) context = neighbours.fetch_favicon_async(std::move(*context), app);
    // Without a manager the audio is not sent to a task here; the overlay shows "processing", as
    // it does when native transcription is disabled.
    auto manager = neighbours.transcription_manager();
    if (!manager) {
        logger()->error("TranscriptionManager not available, using React path");
        app.emit("overlay:recording-state", recording_state("processing"));
        return;
    }
    std::vector<std::uint8_t> audio = recording.audio_data;
    logger()->info("Spawning native transcription task: {} bytes, {}ms", audio.size(), recording.duration_ms);
    hotkey_transcription_task(app, std::move(audio), std::move(context), std::move(manager),
                              recording.duration_ms);
    logger()->info("Native transcription task spawned successfully");
}

void on_release(framework::App& app, HotkeyServices& services, HotkeyState& state, const HotkeyBinding& binding,
                MonotonicInstant now, std::uint64_t timestamp) {
    // Stored before the audio is touched, so double-tap timing does not depend on whether a
    // recording existed or how long stopping it takes.
    state.last_release = now;
    std::optional<RecordingResult> recording;
    if (services.neighbours) {
        if (auto audio = services.neighbours->lock_audio_capture()) {
            auto stopped = audio->stop();
            if (!stopped) {
                logger()->error("Failed to stop native audio recording: {}", stopped.error());
                app.emit("overlay:recording-state", recording_state("hidden"));
            } else {
                logger()->info("Native audio recording stopped. Duration: {}ms", stopped->duration_ms);
                recording = std::move(*stopped);
            }
        }
    }
    // Called even if stopping failed or there was no audio, and before the final overlay states go
    // out, so that a repeat still waiting finds its recording ended.
    services.recordings->stopped();
    if (!recording) {
        app.emit("overlay:recording-state", recording_state("hidden"));
    } else {
        app.emit("native-recording-complete", to_json(*recording));
        // `neighbours` cannot be null here: `recording` is filled only inside the branch that
        // tested it.
        if (!services.neighbours->native_transcription_enabled()) {
            app.emit("overlay:recording-state", recording_state("processing"));
            logger()->info("Using React transcription path (native disabled)");
        } else {
            start_native_transcription(app, *services.neighbours, *recording);
        }
    }
    app.emit("hotkey-up", hotkey_event("hotkey-up", timestamp, binding.hotkey));
    logger()->info("Hotkey released");
}

}  // namespace

void handle_hotkey_event(framework::App& app, const HotkeyBinding& binding, ShortcutState event) {
    auto state = app.states().get<HotkeyStateWrapper>();
    if (!state) return;
    // Held until return, so presses and releases change the state one at a time. Without a
    // registered state or a lock the event is dropped. The clock is read after locking: `now`
    // measures intervals, `timestamp` goes into the events.
    auto lock = state->lock();
    if (!lock) return;
    auto services = services_of(app);
    const auto now = services->clock->now();
    const auto timestamp = services->clock->timestamp_ms();
    if (event == ShortcutState::Pressed)
        on_press(app, *services, **lock, binding, now, timestamp);
    else
        on_release(app, *services, **lock, binding, now, timestamp);
}

void handle_notes_hotkey_event(framework::App& app, const HotkeyBinding& binding, ShortcutState event) {
    auto state = app.states().get<NotesHotkeyStateWrapper>();
    if (!state) return;
    auto lock = state->lock();
    if (!lock) return;
    auto& s = **lock;
    auto services = services_of(app);
    const auto now = services->clock->now();
    const auto timestamp = services->clock->timestamp_ms();
    if (event == ShortcutState::Pressed) {
        s.last_press = now;
        // The record keeps the plain type "hotkey-down"; only the event name marks it as the notes
        // hotkey.
        app.emit("notes-hotkey-down", hotkey_event("hotkey-down", timestamp, binding.hotkey));
        logger()->info("Notes hotkey pressed");
        return;
    }
    // With a threshold of 400, a press at 1000 and a release at 1250 give a hold of 250 and a
    // toggle. A hold of exactly 400 is none, unlike the double-tap test, which includes its limit.
    // A release with no press seen counts as a hold of 0.
    const std::uint64_t hold = s.last_press ? whole_ms_between(*s.last_press, now) : 0;
    const bool is_toggle = hold < binding.double_tap_threshold_ms;
    app.emit("notes-hotkey-up", OrderedJson{{"eventType", "hotkey-up"},
                                     {"timestamp", timestamp},
                                     {"hotkey", binding.hotkey},
                                     {"holdDurationMs", hold},
                                     {"isToggle", is_toggle}});
    logger()->info("Notes hotkey released (hold: {}ms, toggle: {})", hold, is_toggle);
}

}  // namespace voxlane::hotkey
