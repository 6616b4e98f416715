// Writing-style commands (the override and the per-category choice) and the vibe-coding switch.
#include "db/settings_store.h"
#include "framework/log.h"
#include "framework/process_flags.h"
#include "shell/command/command_table.h"
#include "transcription/style_override.h"
#include "transcription/style_preference.h"

namespace voxlane::shell::commands {

using namespace command;

namespace {

// The flag changes first and stays changed when the write fails: this run uses the new value, the next
// start the one stored before.
std::expected<void, std::string> set_vibe_coding_enabled(db::DbState& state, bool enabled) {
    VIBE_CODING_ENABLED.exchange(enabled);
    log::module("app_context")
        ->info("Vibe coding {} (screen context capture)", enabled ? "enabled" : "disabled");
    auto lock = db::acquire(state);
    if (!lock) return std::unexpected(lock.error());
    if (auto saved =
            db::replace_setting_value(lock->connection(), "vibe_coding_enabled", enabled ? "true" : "false");
        !saved)
        return std::unexpected("Failed to save vibe coding setting: " + saved.error());
    log::root()->info("Vibe coding setting persisted to database: {}", enabled);
    return {};
}

}  // namespace

void register_style_commands(CommandTable& table) {
    table.add(
        "set_style_override", params(arg<std::optional<std::string>>("style")),
        [](std::optional<std::string> style) { return transcription::set_style_override(std::move(style)); });
    table.add("get_style_override", params(), [] { return transcription::peek_style_override(); });
    table.add("get_style_for_category", params(state<db::DbState>("dbState"), arg<std::string>("category")),
              [](db::DbState& db, const std::string& category) {
                  return transcription::get_style_for_category(db, category);
              });
    // get_style_for_current_context reads the captured context: context_commands.cpp.
    table.add("set_vibe_coding_enabled", params(state<db::DbState>("dbState"), arg<bool>("enabled")),
              set_vibe_coding_enabled);
    table.add("get_vibe_coding_enabled", params(), [] { return VIBE_CODING_ENABLED.load(); });
}

}  // namespace voxlane::shell::commands
