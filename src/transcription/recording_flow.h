// The two flows that turn a finished recording into text: a dictation (handed to the result handling)
// and a voice note (handed to the notes page). Both hold the `TranscriptionManager` lock from before
// their first attempt until their last event, so only one transcription runs at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.h"
#include "transcription/streaming_session.h"
#include "transcription/transcription_manager.h"

namespace voxlane::transcription {

inline constexpr std::uint32_t k_max_transcription_attempts = 3;

// What a dictation hands to the result handling once an attempt produced text.
struct ResultHandoff {
    TranscriptionResult result;
    std::vector<std::uint8_t> audio;
    std::optional<std::string> context_json;
    std::chrono::steady_clock::time_point started;
    std::string mode;
    std::uint64_t duration_ms = 0;
};

// Handles one usable result; calls `done` once when it has finished (the lock is held until then).
using ResultHandler = std::function<void(framework::App& app, ResultHandoff handoff, std::function<void()> done)>;

// The clock, the timer, the session and the result handling the flows run on. The program uses the
// runtime's (`runtime_flow_services`); tests replace the clock and timer to walk through the pauses and
// the token wait without sleeping.
struct FlowServices {
    std::function<std::chrono::steady_clock::time_point()> now;
    // Calls `then` once after `delay`, on the task pool, without holding a thread meanwhile.
    std::function<void(std::chrono::milliseconds delay, std::function<void()> then)> sleep;
    // One streaming session; `done` is called once.
    std::function<void(const TranscriptionClient& client, SessionRequest request,
                       std::function<void(SessionOutcome)> done)>
        transcribe;
    ResultHandler handle_result;
    // Runs the step a flow resumes by itself once the transcription lock is its own (the steps after
    // the waits of the services above are theirs to run). A task puts its failure guard here and
    // around the services, so that a throw after any wait still reaches it. Empty: run as it is.
    std::function<void(const std::function<void()>& step)> run_step;
};

// The steady clock, the runtime's timers and the WebSocket session of `runtime`.
[[nodiscard]] FlowServices runtime_flow_services(framework::Runtime& runtime, ResultHandler handle_result);

// The `FlowServices` state the shell registered, or the runtime's services and result handling
// (without the overlay for the clipboard notification) when none is registered.
[[nodiscard]] FlowServices registered_flow_services(framework::App& app);

// Dictation: drops recordings under 500 ms, then up to three attempts with the retries, pauses and token
// wait, a usable result to `handle_result`, and on a final failure the hidden overlay with either
// `no-speech-detected` or `native-transcription-error`. Before the error goes out the recording is kept
// as a failed history row (`keep_failed_dictation`); the event carries the row's "transcriptionId" and
// the "saveError" when it could not be kept (each null otherwise). Returns at once; the flow runs as tasks.
// `context_json` is the captured context's JSON text (none without a context).
void handle_recording_complete(framework::App& app, std::vector<std::uint8_t> audio, std::string mode,
                               std::optional<std::string> context_json,
                               std::shared_ptr<TranscriptionManager> manager, std::uint64_t duration_ms,
                               FlowServices services);

// The same with `registered_flow_services`.
void handle_recording_complete(framework::App& app, std::vector<std::uint8_t> audio, std::string mode,
                               std::optional<std::string> context_json,
                               std::shared_ptr<TranscriptionManager> manager, std::uint64_t duration_ms);

// Voice note: style "simple", no context, no token wait; the text goes out in
// `notes-transcription-complete`, a final failure as the toast "toast.failedToSaveNote".
void handle_notes_transcription(std::vector<std::uint8_t> audio, std::uint64_t duration_ms, framework::App& app,
                                std::shared_ptr<TranscriptionManager> manager, FlowServices services);
void handle_notes_transcription(std::vector<std::uint8_t> audio, std::uint64_t duration_ms, framework::App& app,
                                std::shared_ptr<TranscriptionManager> manager);

}  // namespace voxlane::transcription
