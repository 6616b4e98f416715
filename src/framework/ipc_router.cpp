/*
 * Reads the head of a page's message, judges where it came from, and routes a call to the code
 * that answers it. Plain names go to the program's handler; names starting with "plugin:" must
 * first pass the context's checks, then reach the builtins or a registered plugin. Failures end as
 * an error on the same Reply.
 */
#include "framework/ipc_router.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "framework/app.h"
#include "framework/json_input.h"

namespace voxlane::framework {

std::string not_found_text(std::string_view command) { return fmt::format("Command {} not found", command); }

std::string not_allowed_text(std::string_view command) {
    return fmt::format("Command {} not allowed by ACL", command);
}

std::string event_not_allowed_text(std::string_view event) {
    return fmt::format("Event {} not allowed by ACL", event);
}

std::string malformed_call_text(std::string_view command, std::string_view reason) {
    return fmt::format("Command {} could not be read: {}", command, reason);
}

namespace {
// Reads `"key":"<string>"` at `at`, leaving `at` after it. The string's end is found escape by escape
// and the string itself decoded by the bounded reader.
std::optional<std::string> read_head_member(std::string_view text, std::size_t& at, std::string_view key) {
    // The match is exact, so a space before or after the colon makes the read fail.
    const std::string prefix = fmt::format("\"{}\":", key);
    if (text.substr(at, prefix.size()) != prefix) return std::nullopt;
    const std::size_t start = at + prefix.size();
    if (start >= text.size() || text[start] != '"') return std::nullopt;
    std::size_t end = start + 1;
    while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
    // A backslash as the last character moves end past the text, hence >= and not ==.
    if (end >= text.size()) return std::nullopt;
    // Both quotes are included. For {"t":"ab","c":"x"} and at 1, start is 5 and end is 8, so "ab"
    // is parsed and at becomes 9, the comma.
    auto value = parse_json_input(text.substr(start, end + 1 - start));
    if (!value || !value->is_string()) return std::nullopt;
    at = end + 1;
    return value->get<std::string>();
}
}  // namespace

// Expects "t" and then "c" as the first two members. Nothing after "c" is looked at, so a result
// does not mean that the whole message is valid JSON.
std::optional<CallHead> read_call_head(std::string_view message) {
    if (!message.starts_with('{')) return std::nullopt;
    std::size_t at = 1;
    auto token = read_head_member(message, at, "t");
    if (!token || message.substr(at, 1) != ",") return std::nullopt;
    ++at;
    auto command = read_head_member(message, at, "c");
    if (!command) return std::nullopt;
    return CallHead{std::move(*token), std::move(*command)};
}

bool is_app_origin_uri(std::string_view uri) {
    // The origin must end exactly at the host: "app://localhost.evil/" or "app://localhost:81/" are other
    // origins.
    if (!uri.starts_with(k_app_origin)) return false;
    auto rest = uri.substr(k_app_origin.size());
    // The empty test comes first because front() on an empty view is undefined.
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool is_trusted_sender(bool own_webview, bool token_matches, std::string_view page_uri) {
    return own_webview && token_matches && is_app_origin_uri(page_uri);
}

namespace {
// The event a page asks to emit, when the call is an emit with a well-formed name.
std::optional<std::string> page_event_of(std::string_view plugin, const Invocation& inner) {
    if (plugin != "event" || (inner.command != "emit" && inner.command != "emit_to")) return std::nullopt;
    if (!inner.args.is_object()) return std::nullopt;
    auto it = inner.args.find("event");
    if (it == inner.args.end() || !it->is_string()) return std::nullopt;
    auto event = it->get<std::string>();
    if (!App::is_valid_event_name(event)) return std::nullopt;
    return event;
}

// Turns the outcome of body into a reply: false becomes "not found", an exception becomes an
// error. If body had already replied before throwing, the later error is ignored. Exceptions in a
// task that runs on after body returns are not caught here.
void run_guarded(const Invocation& call, const Reply& reply, const std::function<bool()>& body) {
    bool handled = false;
    try {
        handled = body();
    } catch (const std::exception& e) {
        spdlog::error("[IPC] command {} threw: {}", call.command, e.what());
        reply.err(e.what());
        return;
    } catch (...) {
        spdlog::error("[IPC] command {} threw an unknown exception", call.command);
        reply.err(fmt::format("Command {} failed", call.command));
        return;
    }
    if (!handled) reply.err(not_found_text(call.command));
}
}  // namespace

void route_call(const CallRoute& route, Invocation call, const Reply& reply) {
    constexpr std::string_view prefix = "plugin:";
    if (!call.command.starts_with(prefix)) {
        run_guarded(call, reply, [&] {
            // An unset handler counts as not handled, so the call is rejected as not found.
            return route.handler && *route.handler && (*route.handler)(route.app, call, reply);
        });
        return;
    }
    // A view into call.command, so call must stay unmodified while it is in use.
    std::string_view rest = std::string_view(call.command).substr(prefix.size());
    auto bar = rest.find('|');
    // "plugin:event|emit" splits into "event" and "emit". Without a bar, find gives npos and the
    // whole rest is the plugin, with an empty command.
    std::string plugin(rest.substr(0, bar));
    std::string command = bar == std::string_view::npos ? std::string() : std::string(rest.substr(bar + 1));
    const auto& check = route.app.context().permission_check;
    // An unset check denies the call.
    if (!check || !check(call.window, route.origin, plugin, command)) {
        reply.err(not_allowed_text(call.command));
        return;
    }
    // The copy carries the short command name, while call keeps the full one for logs and error
    // texts.
    Invocation inner = call;
    inner.command = command;
    // Emitting has a second gate, by window and event name, after the plugin command itself was
    // allowed.
    if (auto event = page_event_of(plugin, inner)) {
        const auto& allows = route.app.context().page_event_check;
        if (!allows || !allows(call.window, *event)) {
            spdlog::warn("[IPC] window {} may not send the event {}", call.window, *event);
            reply.err(event_not_allowed_text(*event));
            return;
        }
    }
    // Builtins come first, so one that returns true hides a registered plugin of that name.
    // Capturing by reference works because run_guarded calls the lambda before it returns.
    run_guarded(call, reply, [&] {
        if (route.builtins && route.builtins(plugin, inner, reply)) return true;
        auto* p = route.app.plugin(plugin);
        return p && p->handle(route.app, inner, reply);
    });
}

}  // namespace voxlane::framework
