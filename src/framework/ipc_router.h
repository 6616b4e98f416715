// Where a call from a page goes: the sender gate, the permission check of plug-in commands, the
// framework's own command groups, the plug-ins and the program's command handler.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/ipc.h"

namespace voxlane::framework {

class App;

inline constexpr std::string_view k_app_origin = "app://localhost";

// Whether `uri` is a page of our own origin (app://localhost/...).
[[nodiscard]] bool is_app_origin_uri(std::string_view uri);

// Calls are accepted only from our own webview's top-frame bridge (which alone knows the view's
// token) while the view shows a page of our own origin.
[[nodiscard]] bool is_trusted_sender(bool own_webview, bool token_matches, std::string_view page_uri);

// The framework's built-in command groups ("app", "event", "window"); returns false for a command it
// does not know. `call.command` holds the part after '|'.
using BuiltinHandler =
    std::function<bool(std::string_view group, const Invocation& call, const Reply& reply)>;

struct CallRoute {
    App& app;
    const CommandHandler* handler = nullptr;
    BuiltinHandler builtins;
    std::string origin = std::string(k_app_origin);
};

// Routes one accepted call. Every path ends in exactly one reply:
// - "plugin:<name>|<cmd>": refused with "Command {} not allowed by ACL" unless the context's
//   permission check allows it; then the built-in group or the plug-in `name`, else
//   "Command {} not found";
// - "plugin:event|emit" and "plugin:event|emit_to" with a well-formed event name: refused with
//   "Event {} not allowed by ACL" unless the context's page event check allows the calling window to
//   send it, so nothing is delivered; a malformed name is left to the built-in group's own refusal;
// - any other name: the command handler, else "Command {} not found".
// A handler that throws rejects the call with the exception's text.
void route_call(const CallRoute& route, Invocation call, const Reply& reply);

[[nodiscard]] std::string not_found_text(std::string_view command);
[[nodiscard]] std::string not_allowed_text(std::string_view command);
[[nodiscard]] std::string event_not_allowed_text(std::string_view event);

// The token and command of a page's call message that does not parse as a whole. The bridge writes
// them first (`{"t":"<token>","c":"<command>",...`), so a message whose arguments are broken still
// says who sent it and what for. Nothing when the head itself cannot be read.
struct CallHead {
    std::string token;
    std::string command;
};
[[nodiscard]] std::optional<CallHead> read_call_head(std::string_view message);

// The answer to a call from our own page whose message cannot be read:
// "Command {} could not be read: {reason}".
[[nodiscard]] std::string malformed_call_text(std::string_view command, std::string_view reason);

}  // namespace voxlane::framework
