// The Fn-key mode's commands and the two keyboard-capture commands: thin wrappers over the mode.
#include "db/db_state.h"
#include "framework/log.h"
#include "hotkey/fn_key/fn_key_mode.h"
#include "shell/command/command_table.h"

namespace voxlane::shell::commands {

using namespace command;
using hotkey::fn_key::FnKeyStateWrapper;

namespace {

// The capture itself is started by fn_key_start; these only tell the pages that the native side is
// ready for it.
void announce_keyboard(framework::App& app, db::DbState&, FnKeyStateWrapper&) {
    app.emit("keyboard-initialized", framework::Json());
}

}  // namespace

void register_fn_key_commands(CommandTable& table) {
    using namespace hotkey::fn_key;
    table.add("fn_key_start", params(app_handle(), state<FnKeyStateWrapper>("state")),
              [](framework::App& app, FnKeyStateWrapper& wrapper) { return fn_key_start(app, wrapper); });
    table.add("fn_key_stop", params(state<FnKeyStateWrapper>("state")), &fn_key_stop);
    table.add("fn_key_set_enabled",
              params(arg<bool>("enabled"), state<FnKeyStateWrapper>("state"), app_handle()),
              &fn_key_set_enabled);
    table.add("fn_key_is_active", params(state<FnKeyStateWrapper>("state")), &fn_key_is_active);
    table.add("fn_key_is_toggle_recording", params(state<FnKeyStateWrapper>("state")),
              &fn_key_is_toggle_recording);
    table.add("fn_key_reset_toggle", params(state<FnKeyStateWrapper>("state")), &fn_key_reset_toggle);
    table.add("fn_key_stop_recording", params(app_handle(), state<FnKeyStateWrapper>("state")),
              &fn_key_stop_recording);
    table.add("fn_key_check_permission", params(), [] { return true; });
    table.add("fn_key_request_permission", params(),
              [] { log::module("fn_key::permissions")->debug("No permission request needed on Windows"); });
    // There is no globe key or emoji picker to give back on this platform.
    const auto restore = [] {};
    table.add("fn_key_restore_globe", params(), restore);
    table.add("fn_key_restore_emoji_picker", params(), restore);
    const auto capture =
        params(app_handle(), state<db::DbState>("dbState"), state<FnKeyStateWrapper>("fnState"));
    table.add("initialize_keyboard_capture", capture, &announce_keyboard);
    table.add("restart_keyboard_capture", capture, &announce_keyboard);
}

}  // namespace voxlane::shell::commands
