// The program's command dispatcher: every named command the pages call, by exact name.
#pragma once

#include "framework/ipc.h"
#include "shell/command/command_table.h"

namespace voxlane::shell {

// The table of every command family built into the program (see register_all_commands).
[[nodiscard]] command::CommandTable build_command_table();

// The handler given to the framework: runs the command named exactly as called and returns true, or
// returns false for any other name (the framework then answers "Command {} not found").
[[nodiscard]] framework::CommandHandler make_invoke_handler();

}  // namespace voxlane::shell
