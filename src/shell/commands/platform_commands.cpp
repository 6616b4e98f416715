// Small platform services: a recording saved into Downloads, the UI language, and the two
// installer-image commands, which have nothing to do on this desktop.
#include "platform/file_manager.h"
#include "shell/command/command_table.h"
#include "shell/platform_services.h"

namespace voxlane::shell::commands {

using namespace command;

void register_platform_commands(CommandTable& table) {
    table.add("save_audio_to_downloads",
              params(arg<std::vector<std::uint8_t>>("bytes"), arg<std::string>("filename")),
              [](const std::vector<std::uint8_t>& bytes, const std::string& filename) {
                  return save_audio_to_downloads(bytes, filename, platform::reveal_in_file_manager);
              });
    table.add("get_system_locale", params(), [] { return get_system_locale(); });
    table.add("cleanup_dmg", params(arg<std::string>("volumePath"), arg<bool>("trashDmg")),
              [](const std::string&, bool) {});
    table.add("check_dmg_mounted", params(), [] { return std::optional<std::string>(); });
}

}  // namespace voxlane::shell::commands
