/*
 * Fills one command table from the listed families and wraps it in the handler that answers the
 * pages' calls. The table is built once, when the handler is made, and is only read afterwards.
 * Each call goes straight to the table's dispatch, whose result tells the framework whether the
 * name was known.
 */
#include "shell/invoke_handler.h"

#include <memory>

namespace voxlane::shell {

namespace commands {
// One line per command family (src/shell/commands/<family>_commands.cpp). Registration is explicit:
// self-registering objects in a static library are dropped by the linker when nothing refers to them.
// A name whose family is not listed here is declined like any unknown name. A family adds its
// declaration here and its call in build_command_table, e.g.
//     void register_db_settings_commands(command::CommandTable& table);
void register_process_commands(command::CommandTable& table);
// A changed parameter list has to be changed here as well: the compiler does not compare these
// declarations with the definitions in the other source files, and a mismatch surfaces only at
// link time.
void register_warmup_commands(command::CommandTable& table);
void register_db_init_commands(command::CommandTable& table);
void register_db_settings_commands(command::CommandTable& table);
void register_overlay_commands(command::CommandTable& table);
void register_main_window_commands(command::CommandTable& table);
void register_style_commands(command::CommandTable& table);
void register_auth_commands(command::CommandTable& table);
void register_platform_commands(command::CommandTable& table);
void register_db_transcriptions_commands(command::CommandTable& table);
void register_db_search_commands(command::CommandTable& table);
void register_db_notes_commands(command::CommandTable& table);
void register_db_audio_commands(command::CommandTable& table);
void register_db_stats_commands(command::CommandTable& table);
void register_audio_commands(command::CommandTable& table);
void register_context_commands(command::CommandTable& table);
void register_hotkey_commands(command::CommandTable& table);
void register_insertion_commands(command::CommandTable& table);
void register_clipboard_commands(command::CommandTable& table);
void register_auto_learn_commands(command::CommandTable& table);
void register_fn_key_commands(command::CommandTable& table);
}  // namespace commands

// A family declared above but not called here still compiles and links; its commands are then
// unknown at run time.
command::CommandTable build_command_table() {
    command::CommandTable table;
    // commands::register_db_settings_commands(table);
    commands::register_process_commands(table);
    commands::register_warmup_commands(table);
    commands::register_db_init_commands(table);
    commands::register_db_settings_commands(table);
    commands::register_overlay_commands(table);
    commands::register_main_window_commands(table);
    commands::register_style_commands(table);
    commands::register_auth_commands(table);
    commands::register_platform_commands(table);
    commands::register_db_transcriptions_commands(table);
    commands::register_db_search_commands(table);
    commands::register_db_notes_commands(table);
    commands::register_db_audio_commands(table);
    commands::register_db_stats_commands(table);
    commands::register_audio_commands(table);
    commands::register_context_commands(table);
    commands::register_hotkey_commands(table);
    commands::register_insertion_commands(table);
    commands::register_clipboard_commands(table);
    commands::register_auto_learn_commands(table);
    commands::register_fn_key_commands(table);
    return table;
}

// Each call builds a table of its own, so one handler per app is enough.
framework::CommandHandler make_invoke_handler() {
    // Shared, so that copies of the handler use one table, which lives as long as the last of
    // them; const, so that no command can be added once calls arrive.
    auto table = std::make_shared<const command::CommandTable>(build_command_table());
    return [table](framework::App& app, const framework::Invocation& call, const framework::Reply& reply) {
        return table->dispatch(app, call, reply);
    };
}

}  // namespace voxlane::shell
