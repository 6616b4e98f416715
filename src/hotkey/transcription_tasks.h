// The transcription tasks the triggers start when they stopped a recording worth transcribing. Each
// is started on the application's runtime and the starter returns at once; the task runs one flow of
// the transcription client under a guard, and a failure anywhere in the flow (before or after one of
// its waits) is logged and answered with a hidden overlay and a message to the pages.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "framework/app.h"
#include "hotkey/hotkey_neighbours.h"

namespace voxlane::hotkey {

// The dictation hotkey's task: the recording-complete flow with the mode "hold". A failure gives
// "Native transcription task panicked: {}", `overlay:recording-state` hidden and
// `native-transcription-error` with the code "panic".
void hotkey_transcription_task(framework::App& app, std::vector<std::uint8_t> audio,
                               std::optional<insertion::AppContext> context,
                               std::shared_ptr<transcription::TranscriptionManager> manager,
                               std::uint64_t duration_ms);

// The same for the Fn-key mode, logged under its own target.
void fn_key_transcription_task(framework::App& app, std::vector<std::uint8_t> audio,
                               std::optional<insertion::AppContext> context,
                               std::shared_ptr<transcription::TranscriptionManager> manager,
                               std::uint64_t duration_ms);

// The Fn-key voice note's task: a failure gives "Notes transcription task panicked: {}", the hidden
// state and the "Failed to save note" toast.
void notes_transcription_task(framework::App& app, std::vector<std::uint8_t> audio,
                              std::shared_ptr<transcription::TranscriptionManager> manager,
                              std::uint64_t duration_ms);

}  // namespace voxlane::hotkey
