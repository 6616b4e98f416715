// Process-level commands.
#include <string>

#include "shell/command/command_table.h"

namespace voxlane::shell::commands {

using namespace voxlane::shell::command;

void register_process_commands(CommandTable& table) {
    table.add("greet", params(arg<std::string>("name")),
              [](const std::string& name) { return "Hello, " + name + "! Welcome to Voxlane."; });
}

}  // namespace voxlane::shell::commands
