// The recording operations of the Fn-key mode, run on its worker thread one at a time: start and
// stop of a dictation or a voice note, the cancel of a dictation and the overlay's placement. Every
// failure is logged (and shown through the overlay where the user must see it); none is returned.
// None of them waits for the main thread: window operations are posted, emits return at once.
#pragma once

#include <cstdint>
#include <string>

#include "framework/app.h"
#include "hotkey/fn_key/fn_key_services.h"
#include "hotkey/fn_key/fn_key_state.h"

namespace voxlane::hotkey::fn_key {

// The hotkey names of the mode's events.
inline constexpr const char* k_fn_hotkey = "Fn";
inline constexpr const char* k_fn_notes_hotkey = "Fn+Option";

// Starts native audio, saves the foreground application, captures the context and shows the overlay
// in "recording" with `mode` ("hold" or "toggle"), all under the audio capture lock. False when no
// recording started (no capture manager, or its start failed): then no overlay and no event.
bool start_recording(framework::App& app, const FnKeyServices& services, const std::string& mode);

// Moves the overlay to the bottom centre of the captured monitor and shows it.
void position_overlay_window(framework::App& app, const FnKeyServices& services);

// The trigger's release outside notes mode: the Stop sound unless toggling, `hotkey-up`, and unless
// toggling `stop_recording` with the measured hold.
void handle_fn_released(framework::App& app, const FnKeyServices& services, LockedRecord<FnKeyState>& state);

// Stops the audio and, by the silence rules, transcribes, drops with the "No audio detected" toast, or
// drops silently; the overlay ends in "processing" or "hidden".
void stop_recording(framework::App& app, const FnKeyServices& services, std::uint64_t hold_duration_ms);

// Stops and discards the running audio; no event, no sound, no overlay change.
void cancel_dictation(framework::App& app, const FnKeyServices& services);

// The Start sound, `notes-hotkey-down` and `start_recording` "hold". False when no recording started.
bool start_notes_recording(framework::App& app, const FnKeyServices& services,
                           LockedRecord<FnKeyState>& state);

// The Stop sound, `notes-hotkey-up` with the hold and its toggle flag, then the stop with the notes'
// silence rules and `notes_transcription_task`.
void stop_notes_recording(framework::App& app, const FnKeyServices& services,
                          LockedRecord<FnKeyState>& state);

// `notes-hotkey-up` {eventType, timestamp, hotkey "Fn+Option", holdDurationMs, isToggle (< 300 ms)}.
[[nodiscard]] framework::OrderedJson notes_hotkey_up(std::uint64_t timestamp, std::uint64_t hold_ms);
// `hotkey-down` / `hotkey-up` / `hotkey-double-tap` of hotkey "Fn".
[[nodiscard]] framework::OrderedJson fn_hotkey_event(const char* event_type, std::uint64_t timestamp,
                                              const char* hotkey = k_fn_hotkey);
// {"state": state, "mode": mode}
[[nodiscard]] framework::OrderedJson overlay_state(const char* state, const std::string& mode = "hold");

}  // namespace voxlane::hotkey::fn_key
