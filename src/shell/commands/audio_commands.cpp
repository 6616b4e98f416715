// The capture commands: recording, device choice and device listing.
#include <mutex>

#include "audio/audio_capture.h"
#include "audio/audio_devices.h"
#include "audio/audio_log.h"
#include "framework/debug_text.h"
#include "shell/command/command_table.h"
#include "shell/command/record.h"

namespace voxlane::audio {
VOXLANE_RECORD_CAMEL(RecordingResult, audio_data, duration_ms, sample_rate, channels, had_speech)
VOXLANE_RECORD_CAMEL(AudioDeviceInfo, name, is_default)
VOXLANE_RECORD_CAMEL(AudioTimingInfo, start_time_ms, stop_time_ms, audio_device_name, media_stream_setup_ms,
                     worklet_setup_ms, first_audio_chunk_latency_ms, recording_time_ms, recording_finish_ms)
}  // namespace voxlane::audio

namespace voxlane::shell::command {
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
}  // namespace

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
                  if (result) app.emit_json_text("audio:timing-info", to_json_text(manager.timing()));
                  return result;
              });
    table.add("audio_is_recording", params(state<AudioCaptureManager>("state")), [](AudioCaptureManager& manager) {
        std::lock_guard lock(manager.mutex());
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
                  audio::audio_log()->info("Setting audio device: {}", debug_form(name));
                  manager.set_selected_device(std::move(name));
              });
    table.add("audio_get_selected_device", params(state<AudioCaptureManager>("state")),
              [](AudioCaptureManager& manager) {
                  std::lock_guard lock(manager.mutex());
                  return manager.selected_device();
              });
    table.add("audio_list_devices", params(), [] { return audio::list_audio_devices(); });
}

}  // namespace voxlane::shell::commands
