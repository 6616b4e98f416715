/*
 * Brings the saved window back to the front and types the dictated text into it, or into the
 * program's own window, or nowhere. The restore result picks the first road; only when it hands
 * nothing back does the flag for a recording started in our own window decide between the other
 * two. On the first road the code waits for the window to settle, then picks the insert options
 * from the application kinds in the request. Time, the saved handle and the insertion come in
 * through the services, so the whole path can run on a substitute clock.
 */
#include "transcription/paste_task.h"

#include <chrono>

#include "framework/log.h"
#include "framework/process_flags.h"
#include "insertion/accessibility.h"
#include "insertion/context_text.h"
#include "insertion/focus_restore.h"

namespace voxlane::transcription {

namespace {

using namespace std::chrono_literals;
using insertion::InsertOptions;

// Upper bound for polling the window; with the unconfirmed delay below, the longest fixed wait
// adds up to 500 + 300 = 800 ms.
constexpr std::uint64_t k_verify_timeout_ms = 500;
constexpr auto k_confirmed_delay = 50ms;
constexpr auto k_unconfirmed_delay = 300ms;
constexpr auto k_unverified_delay = 100ms;
constexpr auto k_own_window_delay = 100ms;

// Browsers, Electron and native-document applications report no useful field and verify badly.
constexpr InsertOptions k_options_without_verification{.keystroke_delay_ms = 0,
                                                       .simulate_typing = true,
                                                       .handle_special_chars = true,
                                                       .skip_paste_verification = true};
// Used for ordinary applications and for our own window; it differs from the set above only in
// leaving paste verification on.
constexpr InsertOptions k_options{.keystroke_delay_ms = 0,
                                  .simulate_typing = true,
                                  .handle_special_chars = true,
                                  .skip_paste_verification = false};

std::shared_ptr<spdlog::logger> paste_log() { return log::module("transcription"); }

// Folds the insertion's value or error into the one `typing` variant, so an insertion error leaves
// here as data beside the focus flag.
PasteOutcome outcome(bool focus_restored,
                     std::expected<insertion::KeyboardResult, insertion::KeyboardError> typed) {
    if (typed) return {focus_restored, std::move(*typed)};
    return {focus_restored, std::move(typed.error())};
}

}  // namespace

PasteServices system_paste_services() {
    return PasteServices{.clock = audio::system_clock(),
                         .saved_window = insertion::get_saved_hwnd,
                         .insert = insertion::insert_text_for_app};
}

PasteOutcome restore_focus_and_paste(framework::App& app, PasteRequest request,
                                     const PasteServices& services) {
    auto log = paste_log();
    audio::Clock& clock = *services.clock;
    // Read before the restore, which forgets the saved window.
    const auto window = services.saved_window();

    // Stays false both when the restore reports an error and when it succeeds with false; either
    // way control goes on to the own-window check below.
    bool restored = false;
    if (auto result = insertion::restore_focus(app); result)
        restored = *result;
    else
        log->warn("Failed to restore focus: {}", result.error().display());

    if (restored) {
        // A restore can succeed although no handle could be read beforehand; then there is nothing
        // to verify and a fixed delay stands in.
        if (window) {
            // The verification gets its time and its sleeps from the injected clock, so its 500 ms
            // limit runs on the same clock as the delays that follow.
            const bool confirmed = insertion::verify_hwnd_focus(
                app, *window, k_verify_timeout_ms, [&clock] { return clock.now(); },
                [&clock](std::chrono::milliseconds span) { clock.sleep_for(span); });
            if (confirmed) {
                clock.sleep_for(k_confirmed_delay);
            } else {
                // A missing confirmation doesn't stop the paste: the window gets 300 ms instead of
                // 50 ms and the text is inserted all the same.
                log->warn("Windows HWND focus verification failed - adding extra delay");
                clock.sleep_for(k_unconfirmed_delay);
            }
        } else {
            log->info("No target HWND for focus verification, using fixed delay");
            clock.sleep_for(k_unverified_delay);
        }
        if (request.is_browser || request.is_electron || request.is_native_doc) {
            log->info(
                "Browser/Electron/NativeDoc app detected - pasting {} chars (skipping role check + paste "
                "verification)",
                request.text.size());
            return outcome(
                true, services.insert(app, request.text, k_options_without_verification, request.app_id));
        }
        // The field is only reported; this desktop's probe cannot tell a text field from anything else.
        const auto field = insertion::get_focused_text_field().value_or(insertion::FocusedTextField{});
        log->info("Text field focused (role: {}) - typing {} chars",
                  insertion::debug_form(field.element_role), request.text.size());
        return outcome(true, services.insert(app, request.text, k_options, request.app_id));
    }

    if (WAS_RECORDING_STARTED_IN_VOXLANE.load()) {
        log->info("Recording started in Voxlane - pasting {} chars to Voxlane window", request.text.size());
        clock.sleep_for(k_own_window_delay);
        // No application id goes along, because the text now lands in our own window and not in
        // the application the request describes.
        return outcome(false, services.insert(app, request.text, k_options, std::nullopt));
    }

    log->info("No external app to restore focus to and not in Voxlane mode");
    log->info("Skipping keyboard paste - frontend will handle {} chars via event", request.text.size());
    return {false, NothingPasted{}};
}

}  // namespace voxlane::transcription
