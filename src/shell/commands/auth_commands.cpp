// The access token handed over by the web interface, and the native transcription switches.
#include "shell/command/command_table.h"
#include "transcription/auth_token_store.h"
#include "transcription/transcription_switches.h"

namespace voxlane::shell::commands {

using namespace command;

// Registers thin commands that forward to the transcription module, which holds the state behind
// them; the handlers take no lock and ask for no managed state. The token only goes in: the two
// auth queries return what get_user_id and is_authenticated give, not the token.
void register_auth_commands(CommandTable& table) {
    // The argument is optional, so a null token reaches set_auth_token as an empty optional.
    table.add("auth_set_token", params(arg<std::optional<std::string>>("token")),
              [](std::optional<std::string> token) { transcription::set_auth_token(std::move(token)); });
    table.add("auth_get_user_id", params(), [] { return transcription::get_user_id(); });
    table.add("auth_is_authenticated", params(), [] { return transcription::is_authenticated(); });
    table.add("transcription_set_native_enabled", params(arg<bool>("enabled")),
              [](bool enabled) { transcription::set_native_transcription_enabled(enabled); });
    table.add("transcription_is_native_enabled", params(),
              [] { return transcription::is_native_transcription_enabled(); });
    table.add("set_tutorial_mode", params(arg<bool>("enabled")),
              [](bool enabled) { transcription::set_tutorial_mode(enabled); });
}

}  // namespace voxlane::shell::commands
