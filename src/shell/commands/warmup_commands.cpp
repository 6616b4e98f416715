// Commands of the start-up warm-up.
#include "framework/process_flags.h"
#include "shell/command/command_table.h"
#include "shell/warmup.h"

namespace voxlane::shell::commands {

using namespace voxlane::shell::command;

void register_warmup_commands(CommandTable& table) {
    table.add("warmup_trigger", params(app_handle()), [](framework::App& app) { trigger_warmup(app); });
    table.add("warmup_after_permissions", params(), [] { spawn_permission_warmup(); });
    // Reads the flag and returns at once, without waiting for a warm-up in progress, so a caller
    // that needs the end has to ask again.
    table.add("warmup_is_complete", params(), [] { return WARMUP_COMPLETE.load(); });
}

}  // namespace voxlane::shell::commands
