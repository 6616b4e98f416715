// The dictation hotkey's and the notes hotkey's commands: thin wrappers over the hotkey module.
#include "hotkey/hotkey_registration.h"
#include "shell/command/command_table.h"
#include "shell/commands/hotkey_records.h"

namespace voxlane::shell::commands {

using namespace command;
using hotkey::HotkeyConfig;

// Adds two parallel families of commands, one for dictation and one, prefixed notes_, for notes,
// both using the same configuration record under the argument name config. Most entries register
// the hotkey module's function directly, so its signature has to agree with the params list beside
// it. The app handle is what these functions get to work with; nothing is kept here.
void register_hotkey_commands(CommandTable& table) {
    table.add("hotkey_register", params(app_handle(), arg<HotkeyConfig>("config")), &hotkey::hotkey_register);
    table.add("hotkey_unregister", params(app_handle()), &hotkey::hotkey_unregister);
    table.add("hotkey_update_config", params(app_handle(), arg<HotkeyConfig>("config")),
              &hotkey::hotkey_update_config);
    table.add("hotkey_is_registered", params(app_handle()), &hotkey::hotkey_is_registered);
    table.add("hotkey_get_config", params(app_handle()), &hotkey::hotkey_get_config);
    // The toggle query and reset exist only in the dictation family; the notes family below has no
    // counterpart.
    table.add("hotkey_is_toggle_recording", params(app_handle()), &hotkey::hotkey_is_toggle_recording);
    table.add("hotkey_reset_toggle", params(app_handle()), &hotkey::hotkey_reset_toggle);
    // Takes no app handle, unlike hotkey_get_config: the default is produced without looking at
    // the running application.
    table.add("hotkey_get_default", params(), [] { return hotkey::default_hotkey_config(); });

    table.add("notes_hotkey_register", params(app_handle(), arg<HotkeyConfig>("config")),
              &hotkey::notes_hotkey_register);
    table.add("notes_hotkey_unregister", params(app_handle()), &hotkey::notes_hotkey_unregister);
    table.add("notes_hotkey_update_config", params(app_handle(), arg<HotkeyConfig>("config")),
              &hotkey::notes_hotkey_update_config);
    table.add("notes_hotkey_is_registered", params(app_handle()), &hotkey::notes_hotkey_is_registered);
    table.add("notes_hotkey_get_config", params(app_handle()), &hotkey::notes_hotkey_get_config);
    // A separate function from the dictation default, so the two defaults can be changed
    // independently.
    table.add("notes_hotkey_get_default", params(), [] { return hotkey::default_notes_hotkey_config(); });
}

}  // namespace voxlane::shell::commands
