// Process-level commands.
#include <string>

#include "framework/log.h"
#include "framework/plugins/process/process_plugin.h"
#include "shell/command/command_table.h"

namespace voxlane::shell::commands {

using namespace voxlane::shell::command;

void register_process_commands(CommandTable& table) {
    // On success this process ends through the framework's exit path and the caller gets no answer.
    table.add("restart_app", params(app_handle()), [](framework::App& app) {
        log::root()->info("Restarting application...");
        return framework::plugins::restart(app);
    });
    table.add("greet", params(arg<std::string>("name")),
              [](const std::string& name) { return "Hello, " + name + "! Welcome to Voxlane."; });
}

}  // namespace voxlane::shell::commands
