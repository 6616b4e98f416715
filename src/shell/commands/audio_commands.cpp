// The capture commands: recording, device choice and device listing; the feedback-sound commands.
#include <future>
#include <memory>
#include <mutex>

#include "audio/audio_capture.h"
#include "audio/audio_devices.h"
#include "audio/audio_log.h"
#include "audio/audio_playback.h"
#include "framework/debug_text.h"
#include "platform/audio_input_probe.h"
#include "shell/command/command_table.h"
#include "shell/command/record.h"

namespace voxlane::audio {
// Puts the commands for recording, devices, feedback sounds and permissions in the command table,
// and first makes the types they return writable as JSON. Handlers that use the
// AudioCaptureManager hold its mutex for their whole body, so through these commands a start, a
// stop and a state query cannot overlap. The permission commands are added with add_async because
// they wait for a probe that runs on the runtime's blocking pool. The record lines here give
// camelCase keys, so duration_ms is written as durationMs.
VOXLANE_RECORD_CAMEL(RecordingResult, audio_data, duration_ms, sample_rate, channels, had_speech)
VOXLANE_RECORD_CAMEL(AudioDeviceInfo, name, is_default)
VOXLANE_RECORD_CAMEL(AudioTimingInfo, start_time_ms, stop_time_ms, audio_device_name, media_stream_setup_ms,
                     worklet_setup_ms, first_audio_chunk_latency_ms, recording_time_ms, recording_finish_ms)
}  // namespace voxlane::audio

namespace voxlane::shell::commands {
struct PermissionStatus {
    bool accessibility_granted;
    bool microphone_granted;
};
// Keys stay as the field names here, accessibility_granted and microphone_granted, unlike the
// camelCase audio records above. Renaming a field therefore changes the JSON.
VOXLANE_RECORD(PermissionStatus, accessibility_granted, microphone_granted)
}  // namespace voxlane::shell::commands

namespace voxlane::shell::command {
// Lets audio_get_state return the enumeration directly: JsonWriter has no general definition, so a
// result type without a specialisation does not compile.
template <>
struct JsonWriter<audio::RecordingState> {
    static void write(std::string& out, audio::RecordingState s) { append_string(out, audio::to_text(s)); }
};
}  // namespace voxlane::shell::command

namespace voxlane::shell::commands {

using namespace voxlane::shell::command;
using audio::AudioCaptureManager;

namespace {
// An optional text as the log shows it: None, or Some("...").
std::string debug_form(const std::optional<std::string>& value) {
    return value ? "Some(" + framework::debug_quoted(*value) + ")" : "None";
}

// Runs the probe on the blocking pool and waits for it; none when the job threw or was dropped.
std::optional<bool> run_blocking(framework::App& app, std::function<bool()> probe) {
    // Shared ownership keeps the job's lambda copyable, which a promise captured by move would not
    // be. It also ties the promise's life to the job once this function has only the future left
    // to wait on.
    auto promise = std::make_shared<std::promise<bool>>();
    auto answer = promise->get_future();
    app.runtime().spawn_blocking([promise, probe = std::move(probe)] {
        // A throwing probe is caught on the pool thread and handed over through the promise, so
        // the waiting caller gets an answer instead of the exception leaving the job.
        try {
            promise->set_value(probe());
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    // Blocks the calling thread until the job has answered. Both failures surface in get(): the
    // probe's own exception is rethrown, and a job destroyed without running breaks the promise,
    // which throws as well.
    try {
        return answer.get();
    } catch (...) {
        return std::nullopt;
    }
}

// Three outcomes are possible: {false, false} when the probe gave no answer, {true, false} when it
// answered no, and {true, true} when it answered yes.
PermissionStatus permission_status(framework::App& app) {
    const auto microphone = run_blocking(app, [] { return platform::check_microphone_permission(); });
    // Tests whether there is an answer, not what it says: a probe that returned false passes this
    // line and is reported as {true, false}.
    if (!microphone) return {false, false};
    return {true, *microphone};
}
}  // namespace

// The entries in params(...) stand in the same order as the handler's parameters.
// audio_feedback_play, for instance, lists its argument before the state, and its lambda takes the
// sound before the player. Change both together.
void register_audio_commands(CommandTable& table) {
    table.add("audio_start_recording", params(app_handle(), state<AudioCaptureManager>("state")),
              [](framework::App& app, AudioCaptureManager& manager) {
                  std::lock_guard lock(manager.mutex());
                  return manager.start(app);
              });
    table.add("audio_stop_recording", params(app_handle(), state<AudioCaptureManager>("state")),
              [](framework::App& app, AudioCaptureManager& manager) {
                  std::lock_guard lock(manager.mutex());
                  auto result = manager.stop();
                  // Sent only after a successful stop, and before the command returns its result.
                  // The timing is read under the lock that covered the stop, so a start command
                  // cannot slip in between and change it.
                  if (result) app.emit_json_text("audio:timing-info", to_json_text(manager.timing()));
                  return result;
              });
    table.add("audio_is_recording", params(state<AudioCaptureManager>("state")), [](AudioCaptureManager& manager) {
        std::lock_guard lock(manager.mutex());
        // Any state other than Recording counts as false; audio_get_state tells the others apart.
        return manager.state() == audio::RecordingState::Recording;
    });
    table.add("audio_get_state", params(state<AudioCaptureManager>("state")), [](AudioCaptureManager& manager) {
        std::lock_guard lock(manager.mutex());
        return manager.state();
    });
    table.add("audio_set_device",
              params(state<AudioCaptureManager>("state"), arg<std::optional<std::string>>("name")),
              [](AudioCaptureManager& manager, std::optional<std::string> name) {
                  std::lock_guard lock(manager.mutex());
                  // Logged before the next statement moves the name away. A null argument arrives
                  // as an empty optional and shows as None.
                  audio::audio_log()->info("Setting audio device: {}", debug_form(name));
                  manager.set_selected_device(std::move(name));
              });
    table.add("audio_get_selected_device", params(state<AudioCaptureManager>("state")),
              [](AudioCaptureManager& manager) {
                  std::lock_guard lock(manager.mutex());
                  return manager.selected_device();
              });
    // Needs no manager, so this handler does not wait for the capture mutex.
    table.add("audio_list_devices", params(), [] { return audio::list_audio_devices(); });

    using audio::AudioPlaybackManager;
    table.add("audio_feedback_play", params(arg<std::string>("sound"), state<AudioPlaybackManager>("state")),
              [](const std::string& sound, AudioPlaybackManager& player) -> std::expected<void, std::string> {
                  const auto type = audio::sound_type_from_name(sound);
                  // An unknown name ends the command with an error before the player is touched.
                  if (!type) return std::unexpected("Unknown sound type: " + sound);
                  player.play_sound(*type);
                  return {};
              });
    table.add("audio_feedback_set_volume", params(arg<float>("volume"), state<AudioPlaybackManager>("state")),
              [](float volume, AudioPlaybackManager& player) {
                  // The log shows the value set_volume hands back, not the argument.
                  const float stored = player.set_volume(volume);
                  log::module("audio_playback")->info("[AudioPlayback] Volume set to {}", stored);
              });
    table.add("audio_feedback_set_enabled", params(arg<bool>("enabled"), state<AudioPlaybackManager>("state")),
              [](bool enabled, AudioPlaybackManager& player) {
                  player.set_enabled(enabled);
                  log::module("audio_playback")->info("[AudioPlayback] Enabled set to {}", enabled);
              });

    // Nothing is asked of the user on Linux, so the request is the check.
    table.add_async("check_permissions", params(app_handle()), permission_status);
    table.add_async("request_permissions", params(app_handle()), permission_status);
    table.add_async("request_microphone_permission", params(app_handle()), [](framework::App& app) {
        // A probe that threw or never ran counts as not granted, so the result is a plain boolean
        // and never null.
        return run_blocking(app, [] { return platform::open_microphone_for_permission(); }).value_or(false);
    });
}

}  // namespace voxlane::shell::commands
