/*
 * Sets and reads two process-wide flags. The setters ignore the value they replace, so a call that
 * changes nothing is logged too.
 */
#include "transcription/transcription_switches.h"

#include "framework/log.h"
#include "framework/process_flags.h"

namespace voxlane::transcription {

namespace {
std::shared_ptr<spdlog::logger> transcription_log() { return log::module("transcription"); }
}  // namespace

void set_native_transcription_enabled(bool enabled) {
    NATIVE_TRANSCRIPTION_ENABLED.exchange(enabled);
    transcription_log()->info("Native transcription {}", enabled ? "enabled" : "disabled");
}

bool is_native_transcription_enabled() { return NATIVE_TRANSCRIPTION_ENABLED.load(); }

void set_tutorial_mode(bool enabled) {
    TUTORIAL_MODE.exchange(enabled);
    // The wording is inverted against the flag: true turns the saving off.
    transcription_log()->info("Transcription save {}", enabled ? "disabled (tutorial mode)" : "enabled");
}

}  // namespace voxlane::transcription
