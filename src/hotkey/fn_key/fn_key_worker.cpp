/*
 * Turns the hook's events into recordings, notes and page events. worker_thread takes events from
 * the channel and hands each to FnKeyEventHandler, where std::visit picks the matching operator()
 * of Impl. Impl locks the shared FnKeyState for timing and toggle and writes some of the hook's
 * atomic flags back. What still has to be stopped or closed is tracked in m_recording and m_open,
 * which are plain members, so handle and finish belong on one thread. After the loop finish() must
 * run, or a recording still going would be left on.
 */
#include "hotkey/fn_key/fn_key_worker.h"

#include <chrono>
#include <optional>
#include <variant>

#include "framework/log.h"
#include "hotkey/fn_key/fn_key_handlers.h"

namespace voxlane::hotkey::fn_key {

namespace {

using framework::Json;

auto worker_log() { return log::module("fn_key"); }

// The longest an idle worker goes without looking at the stop flag again.
constexpr auto k_receive_timeout = std::chrono::milliseconds(100);
constexpr std::uint64_t k_toggle_stop_hold_ms = 5000;
// The age limit for an Alt switch when the state's lock is poisoned and its own limit cannot be
// read.
constexpr std::uint64_t k_default_alt_age_ms = 1000;

enum class FnPressAction { None, StartHoldRecording, StartToggleRecording, StopToggleRecording };

// Which kind of recording, or of down event, the worker has going.
enum class Kind { None, Dictation, Notes };

}  // namespace

class FnKeyEventHandler::Impl {
  public:
    Impl(framework::App& app, FnKeyServices services, SharedFnKeyState state,
         std::shared_ptr<KeyboardHookState> hook)
        : m_app(app), m_services(std::move(services)), m_state(std::move(state)), m_hook(std::move(hook)) {}

    void operator()(const FnPressed& e) {
        m_hook->recording.store(true);
        if (e.notes_mode)
            start_notes();
        else
            handle_fn_pressed();
    }

    void operator()(const FnReleased& e) {
        if (m_skip_next_release) {
            worker_log()->info(
                "[RECORDING-DEBUG] worker: FnReleased skipped — already handled by StopLockedRecording");
            // The instant is noted even for a skipped release, so that a press soon after it can
            // still count as a double tap.
            set_release_instant(e.instant_ms);
            m_skip_next_release = false;
            return;
        }
        set_release_instant(e.instant_ms);
        m_hook->recording.store(false);
        // The press's start failed and was closed at once: there is nothing to stop.
        if (m_recording == Kind::None) return;
        if (is_note(e.notes_mode)) {
            stop_notes();
            return;
        }
        handle_fn_released(m_app, m_services, *m_state);
        m_open = Kind::None;
        // A toggle outlives the release of the press that started it. m_recording then stays set
        // although m_open is already None, and that is what lets finish() end the toggle later.
        if (fn_key::is_toggle_mode(*m_state))
            m_hook->recording.store(true);  // Esc must still reach the running toggle
        else
            m_recording = Kind::None;
    }

    void operator()(const AltPressed& e) {
        // The age is the time the event spent on its way here. Pressed at 5000 and handled at
        // 6200, it is 1200 ms old, over the default limit of 1000, and the dictation simply goes
        // on.
        const auto age = elapsed_ms(m_services.clock->now_ms(), e.instant_ms);
        std::uint64_t limit = k_default_alt_age_ms;
        if (auto lock = m_state->lock()) limit = (*lock)->alt_switch_max_age_ms;
        if (age > limit) return;
        cancel_dictation(m_app, m_services);
        m_recording = Kind::None;
        // The dictation's down event has to be closed before start_notes, which overwrites m_open
        // with Notes; the other way round its hotkey-up would never be sent.
        if (m_open == Kind::Dictation) close_open_down();
        start_notes();
    }

    void operator()(const EscapePressed&) {
        if (auto lock = m_state->lock()) (*lock)->is_toggle_mode = false;
        // The hook cleared these flags when it sent the event, but an FnPressed still queued at
        // that moment has set `recording` again since.
        m_hook->recording.store(false);
        m_hook->locked.store(false);
        end_unfinished();
    }

    void operator()(const LockRecording& e) {
        // While locked, the hook swallows the trigger's release without sending an event, so the
        // recording ends through StopLockedRecording, Esc or the mode's stop.
        if (auto lock = m_state->lock()) (*lock)->is_toggle_mode = true;
        m_app.emit("fn-key-locked", Json(e.notes_mode));
    }

    void operator()(const StopLockedRecording& e) {
        if (auto lock = m_state->lock()) (*lock)->is_toggle_mode = false;
        m_hook->recording.store(false);
        m_hook->locked.store(false);
        // The key that stopped the lock is still down. Its release arrives later as an event of
        // its own and must not stop anything a second time.
        m_skip_next_release = true;
        if (is_note(e.notes_mode))
            stop_notes();
        else
            handle_fn_released(m_app, m_services, *m_state);
        m_open = Kind::None;
        m_recording = Kind::None;
    }

    void operator()(const QuickTapDiscard&) {
        if (m_skip_next_release) {
            // The short release of a press that stopped a lock or a toggle: that press is over, no tap
            // of its own follows (no too-short toast, and a next press does not lock).
            set_release_instant(m_services.clock->now_ms());
            m_hook->awaiting_double_tap.store(false);
            m_skip_next_release = false;
            return;
        }
        worker_log()->debug("[RECORDING-DEBUG] worker: QuickTapDiscard - stopping and discarding audio");
        std::uint64_t hold = 0;
        if (auto lock = m_state->lock()) {
            // Measured before the start instant is cleared, and handed to close_open_down below,
            // which could no longer work it out. Started at 1000 and discarded at 1200, the hold
            // is 200.
            hold = hold_so_far(**lock);
            (*lock)->hold_start_instant.reset();
            // A quick tap cannot keep the toggle that its own press started.
            if (m_started_toggle) (*lock)->is_toggle_mode = false;
        }
        m_hook->recording.store(false);
        if (m_services.neighbours) {
            // The state's lock is already released here, which keeps it from being held together
            // with the capture lock. The result of stop() is dropped, and the audio with it.
            if (auto audio = m_services.neighbours->lock_audio_capture()) (void)audio->stop();
        }
        m_recording = Kind::None;
        m_app.emit("overlay:recording-state", overlay_state("hidden"));
        close_open_down(hold);
    }

    // Only tells the user: the QuickTapDiscard sent before it has already ended the recording. The
    // hook's buffer_tick sends this when no second press followed in time.
    void operator()(const QuickTapTimeout&) {
        worker_log()->debug(
            "[RECORDING-DEBUG] worker: QuickTapTimeout - showing 'hold longer' notification with error "
            "sound");
        m_app.emit("overlay:toast", framework::OrderedJson{{"type", "info"},
                                         {"messageKey", "toast.recordingTooShort"},
                                         {"descriptionKey", "toast.holdOrDoubleTap"},
                                         {"duration", 3000},
                                         {"sound", "error"}});
    }

    // The mode stops: a recording still running ends as Esc ends it.
    void finish() {
        // With nothing running and no down event open, the pages get no fn-key-cancelled.
        if (m_recording == Kind::None && m_open == Kind::None) return;
        // The state is shared and outlives this handler, so a toggle left on would make the next
        // run take its first press for a stop.
        if (auto lock = m_state->lock()) (*lock)->is_toggle_mode = false;
        end_unfinished();
    }

  private:
    void handle_fn_pressed() {
        worker_log()->debug("[RECORDING-DEBUG] handle_fn_pressed: ENTER");
        const auto timestamp = m_services.clock->timestamp_ms();
        // Read when the event is handled, not when the key went down, so time spent in the channel
        // counts towards the double-tap gap.
        const auto now = m_services.clock->now_ms();
        FnPressAction action = FnPressAction::None;
        {
            // This block only decides. The lock has to be gone before the switch, because
            // started() and the toggle's stop take it again.
            auto lock = m_state->lock();
            if (!lock) return;
            auto& s = **lock;
            // Released at 1000 and pressed at 1250, the gap of 250 is within the default 300 and
            // the toggle flips. If a toggle was running, no action is chosen and the release of
            // this press finds the toggle off. An ordinary quick tap does not set release_instant;
            // the hook pairs those taps itself.
            if (s.double_tap_enabled && s.release_instant &&
                elapsed_ms(now, *s.release_instant) <= s.double_tap_threshold_ms) {
                const bool was_toggle = s.is_toggle_mode;
                s.is_toggle_mode = !was_toggle;
                m_app.emit("hotkey-double-tap", fn_hotkey_event("double-tap", timestamp));
                // Used up, so that one release cannot pair with two presses.
                s.release_instant.reset();
                if (!was_toggle) {
                    s.hold_start_instant = now;
                    action = FnPressAction::StartToggleRecording;
                }
            } else if (s.is_toggle_mode) {
                s.is_toggle_mode = false;
                action = FnPressAction::StopToggleRecording;
            } else {
                s.hold_start_instant = now;
                action = FnPressAction::StartHoldRecording;
            }
        }
        m_started_toggle = false;
        switch (action) {
            case FnPressAction::StartHoldRecording:
            case FnPressAction::StartToggleRecording: {
                const bool toggle = action == FnPressAction::StartToggleRecording;
                play_feedback(m_app, m_services, audio::SoundType::Start);
                worker_log()->debug("[RECORDING-DEBUG] handle_fn_pressed: Action={}, emitting hotkey-down",
                                    toggle ? "StartToggleRecording" : "StartHoldRecording");
                m_app.emit("hotkey-down", fn_hotkey_event("hotkey-down", timestamp));
                // Set before the start is tried, because started() closes the down event through
                // m_open when the start fails.
                m_open = Kind::Dictation;
                m_started_toggle = toggle;
                started(start_recording(m_app, m_services, toggle ? "toggle" : "hold"), Kind::Dictation);
                break;
            }
            case FnPressAction::StopToggleRecording:
                play_feedback(m_app, m_services, audio::SoundType::Stop);
                if (auto lock = m_state->lock()) (*lock)->hold_start_instant.reset();
                m_skip_next_release = true;
                m_hook->recording.store(false);
                // A press that ends a toggle has no hold of its own to measure, so a fixed value
                // is passed in its place.
                stop_recording(m_app, m_services, k_toggle_stop_hold_ms);
                m_recording = Kind::None;
                break;
            case FnPressAction::None:
                break;
        }
    }

    void start_notes() {
        m_started_toggle = false;
        m_open = Kind::Notes;
        started(start_notes_recording(m_app, m_services, *m_state), Kind::Notes);
    }

    void stop_notes() {
        stop_notes_recording(m_app, m_services, *m_state);
        m_open = Kind::None;
        m_recording = Kind::None;
    }

    // A start that failed leaves nothing on screen and closes its down event at once.
    void started(bool ok, Kind kind) {
        if (ok) {
            m_recording = kind;
            return;
        }
        m_recording = Kind::None;
        // Otherwise the next press would be taken as the stop of a toggle that never ran.
        if (auto lock = m_state->lock()) (*lock)->is_toggle_mode = false;
        m_app.emit("overlay:recording-state", overlay_state("hidden"));
        close_open_down();
    }

    // Esc, and the mode's stop: the audio is discarded, the overlay hidden and the down event closed.
    void end_unfinished() {
        cancel_dictation(m_app, m_services);
        m_recording = Kind::None;
        m_app.emit("overlay:recording-state", overlay_state("hidden"));
        close_open_down();
        m_app.emit("fn-key-cancelled", Json());
    }

    // The `hotkey-up` or `notes-hotkey-up` that the pages wait for after a down the worker sent.
    // `notes_hold`: the note's hold when its start instant is already cleared.
    void close_open_down(std::optional<std::uint64_t> notes_hold = std::nullopt) {
        const auto timestamp = m_services.clock->timestamp_ms();
        if (m_open == Kind::Dictation) {
            m_app.emit("hotkey-up", fn_hotkey_event("hotkey-up", timestamp));
        } else if (m_open == Kind::Notes) {
            std::uint64_t hold = notes_hold.value_or(0);
            // Without a hold from the caller it is measured here and the start instant cleared; on
            // a poisoned lock it stays 0.
            if (!notes_hold) {
                if (auto lock = m_state->lock()) {
                    hold = hold_so_far(**lock);
                    (*lock)->hold_start_instant.reset();
                }
            }
            m_app.emit("notes-hotkey-up", notes_hotkey_up(timestamp, hold));
        }
        // Makes a second call harmless: with no down event open, nothing is emitted.
        m_open = Kind::None;
    }

    // The caller must hold the state's lock. Without a start instant the hold is 0.
    [[nodiscard]] std::uint64_t hold_so_far(const FnKeyState& s) const {
        return s.hold_start_instant ? elapsed_ms(m_services.clock->now_ms(), *s.hold_start_instant) : 0;
    }

    // Whether the running recording is a note. The hook's flag says so too, but it also turns on for an
    // Alt switch that the worker ignored as too old: the worker knows what it started.
    [[nodiscard]] bool is_note(bool hook_says) const {
        // After an ignored Alt switch the hook says true while m_recording is Dictation, and the
        // answer is false. The hook's word counts only when nothing is recorded.
        return m_recording == Kind::None ? hook_says : m_recording == Kind::Notes;
    }

    void set_release_instant(std::uint64_t instant) {
        if (auto lock = m_state->lock()) (*lock)->release_instant = instant;
    }

    // Held by reference, so the app must outlive the handler.
    framework::App& m_app;
    FnKeyServices m_services;
    SharedFnKeyState m_state;
    std::shared_ptr<KeyboardHookState> m_hook;
    bool m_skip_next_release = false;  // the next release belongs to a press that already stopped
    bool m_started_toggle = false;     // the running press started a toggle
    Kind m_recording = Kind::None;     // what the worker started and has not ended
    Kind m_open = Kind::None;          // the down event sent and not yet closed
};

FnKeyEventHandler::FnKeyEventHandler(framework::App& app, FnKeyServices services, SharedFnKeyState state,
                                     std::shared_ptr<KeyboardHookState> hook_state)
    : m_impl(std::make_unique<Impl>(app, std::move(services), std::move(state), std::move(hook_state))) {}

FnKeyEventHandler::~FnKeyEventHandler() = default;

// Each event type in the variant needs an operator() in Impl, or this does not compile.
void FnKeyEventHandler::handle(const FnKeyEvent& event) { std::visit(*m_impl, event); }

void FnKeyEventHandler::finish() { m_impl->finish(); }

void worker_thread(FnKeyReceiver receiver, SharedFnKeyState state, framework::App& app,
                   FnKeyServices services, std::shared_ptr<StopFlag> stop_flag,
                   std::shared_ptr<KeyboardHookState> hook_state) {
    worker_log()->info("Windows keyboard worker thread started");
    FnKeyEventHandler worker(app, std::move(services), std::move(state), std::move(hook_state));
    // Once the flag is set, events still in the channel are not handled.
    while (!stop_flag->is_set()) {
        auto event = receiver.receive_for(k_receive_timeout);
        if (!event) {
            // A closed channel ends the loop; a wait that merely timed out goes round to check the
            // flag.
            if (event.error() == ReceiveError::Closed) break;
            continue;
        }
        worker.handle(*event);
    }
    worker.finish();
    worker_log()->info("Windows keyboard worker thread stopped");
}

FnKeyWorker make_fn_key_worker(SharedFnKeyState state, framework::App& app, FnKeyServices services) {
    framework::App* handle = &app;
    return [state = std::move(state), handle, services = std::move(services)](
               FnKeyReceiver receiver, std::shared_ptr<KeyboardHookState> hook_state,
               std::shared_ptr<StopFlag> stop_flag) mutable {
        // State and services are copied into the call, not moved, so the worker keeps its own and
        // can be run again.
        worker_thread(std::move(receiver), state, *handle, services, std::move(stop_flag),
                      std::move(hook_state));
    };
}

}  // namespace voxlane::hotkey::fn_key
