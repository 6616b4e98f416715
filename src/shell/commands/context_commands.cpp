// Focus save and restore, and the application context of the window in front or of the last capture.
#include "db/db_state.h"
#include "framework/log.h"
#include "framework/process_flags.h"
#include "insertion/context_capture.h"
#include "insertion/focus_restore.h"
#include "shell/command/command_table.h"
#include "shell/commands/context_records.h"
#include "transcription/style_preference.h"

namespace voxlane::shell::commands {

using namespace command;

namespace {

// Registers the commands that save, restore and clear the focus target, and those that report an
// application context. Context comes from two sources: get_app_context asks for the active
// application at the time of the call, while the captured-context commands read an earlier capture
// and fail with "No context captured" when there is none. Errors from the insertion module become
// plain text before they leave a handler. restore_focus_smart adds a fallback to the main window
// on top of the plain restore.
std::string context_error_text(const insertion::AppContextError& error) { return error.display(); }

// Hands the focus back after a dictation the pages insert themselves: to the saved window, or, when the
// dictation started in our own window, to the main window.
std::expected<bool, std::string> restore_focus_smart(framework::App& app) {
    auto log = log::root();
    // Read once, so the logged value and the decision further down agree even if the flag changes
    // while the focus is being restored.
    const bool in_voxlane = WAS_RECORDING_STARTED_IN_VOXLANE.load();
    log->info("restore_focus_smart called");
    log->info("  - was_recording_started_in_voxlane: {}", in_voxlane);
    // This flag is only logged; it has no part in the choice below.
    log->info("  - is_voxlane_window_focused: {}", VOXLANE_WINDOW_FOCUSED.load());
    auto restored = insertion::restore_focus(app);
    // An error ends the command here, so the main window is tried only when the restore ran and
    // reported false.
    if (!restored) return std::unexpected(context_error_text(restored.error()));
    log->info("  - restore_focus returned: {}", *restored);
    // The saved window comes first: once it has the focus, the main window is left alone even if
    // the dictation started in it.
    if (*restored) return true;
    if (!in_voxlane) {
        log->info("  - No focus action taken");
        return false;
    }
    log->info("  - Recording started in Voxlane, attempting to refocus main window");
    framework::Window* main = app.window("main");
    // The lookup can give null, and then the command reports false rather than an error.
    if (!main) {
        log->warn("  - Main window not found!");
        log->info("  - No focus action taken");
        return false;
    }
    main->set_focus();
    log->info("Refocused Voxlane main window after in-app dictation");
    return true;
}

}  // namespace

void register_context_commands(CommandTable& table) {
    table.add("save_focus", params(app_handle()),
              [](framework::App& app) -> std::expected<void, std::string> {
                  auto saved = insertion::save_frontmost_app(app);
                  if (!saved) return std::unexpected(context_error_text(saved.error()));
                  return {};
              });
    table.add("restore_focus", params(app_handle()),
              [](framework::App& app) -> std::expected<bool, std::string> {
                  // The plain variant has no fallback: a false from restore_focus goes back to the
                  // caller as it is.
                  auto restored = insertion::restore_focus(app);
                  if (!restored) return std::unexpected(context_error_text(restored.error()));
                  return *restored;
              });
    table.add("restore_focus_smart", params(app_handle()), restore_focus_smart);
    table.add("clear_saved_focus", params(), [] { insertion::clear_saved_app(); });
    table.add("was_recording_in_voxlane", params(), [] { return WAS_RECORDING_STARTED_IN_VOXLANE.load(); });
    table.add("get_app_context", params(app_handle()),
              [](framework::App& app) -> std::expected<insertion::AppContext, std::string> {
                  auto context = insertion::get_active_app_context(app);
                  // Only this command puts a prefix before the error; the focus commands pass the
                  // display text on bare.
                  if (!context) return std::unexpected("App context error: " + context.error().display());
                  return std::move(*context);
              });
    table.add("get_captured_context", params(), []() -> std::expected<insertion::AppContext, std::string> {
        auto context = insertion::get_captured_context();
        if (!context) return std::unexpected(std::string("No context captured"));
        return std::move(*context);
    });
    table.add("get_style_for_current_context", params(state<db::DbState>("dbState")),
              [](db::DbState& db) -> std::expected<std::string, std::string> {
                  // Uses the last capture, not the window now in front, so the style still fits
                  // the captured application after the focus has moved.
                  auto context = insertion::get_captured_context();
                  if (!context) return std::unexpected(std::string("No context captured"));
                  // A capture without a category is looked up as "other", so only a missing
                  // capture or a failing lookup gives an error.
                  return transcription::get_style_for_category(db, context->style_category.value_or("other"));
              });
}

}  // namespace voxlane::shell::commands
