// The last stage of a native dictation: the text goes into the application the user dictated into,
// the recording is kept, the history row is saved, and the windows hear about the result.
// Log target: the module "transcription".
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.h"
#include "transcription/paste_task.h"
#include "transcription/recording_flow.h"
#include "transcription/server_message.h"

namespace voxlane::transcription {

inline constexpr std::chrono::milliseconds k_minimum_display{800};
inline constexpr std::chrono::milliseconds k_done_to_hidden{200};

// What the result handling runs on. The program uses the runtime's (`runtime_result_services`); tests
// replace the clocks, the timer and the insertion.
struct ResultServices {
    // Monotonic, against the start instant of processing.
    std::function<std::chrono::steady_clock::time_point()> now;
    // The record's timestamp.
    std::function<std::chrono::system_clock::time_point()> wall_now;
    // Calls `then` once after `delay` on the task pool, without holding a thread meanwhile.
    std::function<void(std::chrono::milliseconds delay, std::function<void()> then)> sleep;
    std::function<void(std::function<void()>)> spawn;
    std::function<void(std::function<void()>)> spawn_blocking;
    // Shows the overlay for the clipboard notification; none: the overlay is left as it is.
    std::function<std::expected<void, std::string>(framework::App&)> show_overlay;
    PasteServices paste;
};

// The steady and system clocks, the runtime's timers and pools, the system paste services.
[[nodiscard]] ResultServices runtime_result_services(
    framework::Runtime& runtime,
    std::function<std::expected<void, std::string>(framework::App&)> show_overlay);

// Handles one final, non-empty result: a new id and timestamp, the local recording, the paste on the
// blocking pool, then the row (with the method the paste really took) and the recording's upload, the
// clipboard notification or the edit tracking, `native-transcription-complete`, the paste hotkey's
// entry, and "done" no earlier than 800 ms after `started` and "hidden" 200 ms later. Returns at once;
// `done` gets the result back once "hidden" has gone out. Every failure inside is logged and passed
// over, except that a row or a local recording that could not be written is told to the user
// (`history_save_failed_toast`) and a recording without its row is removed. `context_json` is the
// captured context as its JSON text.
void handle_transcription_result(TranscriptionResult result, framework::App& app,
                                 std::vector<std::uint8_t> pcm, std::optional<std::string> context_json,
                                 std::chrono::steady_clock::time_point started, std::string mode,
                                 std::uint64_t duration_ms, ResultServices services,
                                 std::function<void(TranscriptionResult)> done);

// The overlay toast of a history save that failed: "toast.historySaveFailed" over the cause, which is
// "toast.diskFull" when the system says the disk is full (SQLite's and the file system's wording).
[[nodiscard]] framework::Json history_save_failed_toast(const std::string& cause);

// The recording-complete flow's result handling, on these services.
[[nodiscard]] ResultHandler transcription_result_handler(ResultServices services);

}  // namespace voxlane::transcription
