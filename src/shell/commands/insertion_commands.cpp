// Inserting texts into the application in front, the focused-field probe and the clipboard paste
// hotkey. The pasting commands run as tasks: the paste waits for the main loop, which serves the
// clipboard meanwhile, so they must not hold it.
#include "framework/app.h"
#include "framework/log.h"
#include "insertion/accessibility.h"
#include "insertion/keyboard.h"
#include "insertion/paste_hotkey.h"
#include "insertion/text_insertion.h"
#include "shell/command/command_table.h"
#include "shell/commands/context_records.h"
#include "shell/commands/insertion_records.h"

namespace voxlane::shell::commands {

using namespace command;

// Adds the commands that put text into the application in front, plus the focused-field probe. The
// three that insert or paste use add_async, and the probe is an ordinary command. Errors from the
// insertion module are turned into display text where the command's error type is a string.
void register_insertion_commands(CommandTable& table) {
    table.add_async("insert_text",
                    params(app_handle(), arg<std::string>("text"),
                           arg<std::optional<insertion::TextInsertionOptions>>("options")),
                    [](framework::App& app, const std::string& text,
                       const std::optional<insertion::TextInsertionOptions>& options) {
                        // Options left out altogether become a default-constructed set, the same
                        // values the reader starts from when single keys are missing.
                        return insertion::insert_text(app, text, options.value_or(insertion::TextInsertionOptions{}));
                    });
    table.add_async("type_text", params(app_handle(), arg<std::string>("text")),
                    [](framework::App& app,
                       const std::string& text) -> std::expected<insertion::KeyboardResult, std::string> {
                        // The braces pass default keyboard options, so unlike insert_text this
                        // command offers the page no way to tune them.
                        auto result = insertion::insert_text_for_app(app, text, {}, std::nullopt);
                        if (!result) return std::unexpected(result.error().display());
                        return *result;
                    });
    table.add_async("send_paste_shortcut", params(app_handle()),
                    [](framework::App& app) -> std::expected<void, std::string> {
                        auto sent = insertion::send_paste_shortcut(app);
                        if (!sent) return std::unexpected(sent.error().display());
                        // Empty braces are the success value of an expected that carries no
                        // result.
                        return {};
                    });
    table.add("get_focused_field", params(), [] {
        // When the probe yields nothing the page gets a default field record instead of null or an
        // error.
        return insertion::get_focused_text_field().value_or(insertion::FocusedTextField{});
    });
}

// Adds the paste-hotkey commands, which share one state object holding the configuration, the
// registration and the current entry, guarded by its mutex. Handlers that touch the fields
// directly lock first; the others go through the insertion module with the app handle.
void register_clipboard_commands(CommandTable& table) {
    using insertion::ClipboardHotkeyStateWrapper;
    auto state_of = [](framework::App& app) { return app.states().get<ClipboardHotkeyStateWrapper>(); };
    table.add("clipboard_get_config", params(state<ClipboardHotkeyStateWrapper>("state")),
              [](ClipboardHotkeyStateWrapper& s) {
                  // The returned copy is made before the lock is released, so the page does not
                  // see a half-written configuration.
                  std::lock_guard lock(s.mutex);
                  return s.state.config;
              });
    table.add("clipboard_update_config",
              params(app_handle(), state<ClipboardHotkeyStateWrapper>("state"), arg<insertion::ClipboardConfig>("config")),
              [](framework::App& app, ClipboardHotkeyStateWrapper& s, const insertion::ClipboardConfig& config) {
                  {
                      // The inner block ends the lock before the registration calls below, which
                      // get the app and can reach this same state; holding the mutex across them
                      // risks a deadlock if they lock it.
                      std::lock_guard lock(s.mutex);
                      s.state.config = config;
                  }
                  // The calls receive only the app, not the configuration, so the new one has to
                  // be stored beforehand. With enabled false the hotkey is unregistered, and the
                  // call's result is the command's result.
                  return config.enabled ? insertion::register_paste_hotkey(app) : insertion::unregister_paste_hotkey(app);
              });
    table.add("clipboard_register_paste_hotkey", params(app_handle()),
              [](framework::App& app) { return insertion::register_paste_hotkey(app); });
    table.add("clipboard_unregister_paste_hotkey", params(app_handle()),
              [](framework::App& app) { return insertion::unregister_paste_hotkey(app); });
    table.add("clipboard_is_registered", params(app_handle()), [state_of](framework::App& app) {
        auto s = state_of(app);
        // Without the state there is nothing registered to report, and no mutex to lock on the
        // next line.
        if (!s) return false;
        std::lock_guard lock(s->mutex);
        // Reports whether a registration is held, which is separate from the enabled flag in the
        // configuration.
        return s->state.registered.has_value();
    });
    table.add("clipboard_set_current",
              params(app_handle(), arg<std::string>("text"), arg<std::string>("entryId")),
              [](framework::App& app, std::string text, std::string entry_id) {
                  insertion::set_current_entry(app, std::move(text), std::move(entry_id));
              });
    table.add("clipboard_clear_current", params(state<ClipboardHotkeyStateWrapper>("state")),
              [](ClipboardHotkeyStateWrapper& s) {
                  std::lock_guard lock(s.mutex);
                  // Text and entry id are cleared under one lock, so a reader holding the mutex
                  // cannot find an id without its text.
                  s.state.current_text.reset();
                  s.state.current_entry_id.reset();
              });
    table.add("clipboard_show_empty_notification", params(app_handle()), [](framework::App& app) {
        // The event carries no data; its arrival is the whole message.
        app.emit("voxlane-clipboard-empty", nullptr);
        log::module("clipboard")->info("No transcription to paste");
    });
    table.add("clipboard_get_paste_shortcut", params(app_handle()),
              [](framework::App& app) { return insertion::registered_paste_hotkey_text(app); });
}

}  // namespace voxlane::shell::commands
