// The edit tracking's monitor and its tracked insertions.
#include "insertion/auto_learn.h"
#include "shell/command/command_table.h"

namespace voxlane::shell::command {
// Registers the commands that start, stop and query edit monitoring, and makes a tracked insertion
// writable as JSON. Every handler locks the mutex inside the shared AutoLearnState before using
// it, so start_edit_monitoring and stop_edit_monitoring are entered with that mutex already held.
template <>
struct JsonWriter<insertion::TrackedInsertion> {
    // The JSON form comes from the insertion module's to_json, so its keys are decided there and
    // not by a record declaration.
    static void write(std::string& out, const insertion::TrackedInsertion& t) { out += insertion::to_json(t).dump(); }
};
}  // namespace voxlane::shell::command

namespace voxlane::shell::commands {

using namespace command;
using insertion::AutoLearnState;

void register_auto_learn_commands(CommandTable& table) {
    table.add("auto_learn_start_monitoring", params(app_handle(), state<AutoLearnState>("state")),
              [](framework::App& app, AutoLearnState& s) {
                  std::lock_guard lock(s.mutex);
                  return insertion::start_edit_monitoring(s, app);
              });
    table.add("auto_learn_stop_monitoring", params(state<AutoLearnState>("state")), [](AutoLearnState& s) {
        std::lock_guard lock(s.mutex);
        insertion::stop_edit_monitoring(s);
    });
    table.add("auto_learn_get_tracked", params(state<AutoLearnState>("state")), [](AutoLearnState& s) {
        std::lock_guard lock(s.mutex);
        // Copies the entries so that the returned list stays independent of the state once the
        // lock is released. The ids used as map keys are left out, and with nothing tracked the
        // result is an empty array.
        std::vector<insertion::TrackedInsertion> out;
        for (const auto& [id, tracked] : s.tracked_insertions) out.push_back(tracked);
        return out;
    });
    table.add("auto_learn_is_monitoring", params(state<AutoLearnState>("state")), [](AutoLearnState& s) {
        std::lock_guard lock(s.mutex);
        return s.is_monitoring;
    });
}

}  // namespace voxlane::shell::commands
