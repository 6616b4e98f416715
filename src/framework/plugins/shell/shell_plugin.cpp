/*
 * Checks a link against a short list of schemes and launches the desktop's default handler for it.
 * Both the page's command, through handle(), and direct callers go through ShellPlugin::open(),
 * which runs check_openable_link() before anything reaches GIO. The check works on the caller's
 * thread; only the launch moves to the main thread.
 */
#include "framework/plugins/shell/shell_plugin.h"

#include <curl/curl.h>
#include <gio/gio.h>

#include <array>
#include <cctype>

#include "framework/app.h"

namespace voxlane::framework::plugins {

namespace {

// Keeps the refusal message short and on one line: at most 200 bytes of the link, with control
// characters replaced.
std::string printable(std::string_view url) {
    std::string out(url.substr(0, 200));
    for (auto& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

// Lets curl parse the link and asks for its host; a parse failure counts as no host. The host
// string is allocated by curl and must go back through curl_free().
bool has_host(std::string_view url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) return false;
    char* host = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return false;
    bool ok = host[0] != '\0';
    curl_free(host);
    return ok;
}

}  // namespace

std::expected<void, std::string> check_openable_link(std::string_view url) {
    auto refuse = [&] {
        return std::unexpected("Refusing to open " + printable(url) +
                               ": only http, https, mailto and tel links can be opened");
    };
    // Any blank or control character could make a handler see a different link than we checked.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return refuse();
    auto colon = url.find(':');
    // A colon at position 0 would leave an empty scheme, so it is refused like a missing one.
    if (colon == std::string_view::npos || colon == 0) return refuse();
    std::string scheme;
    for (char c : url.substr(0, colon)) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return refuse();
        // The scheme is lowercased only for the comparison, so "HTTPS" passes while the link
        // itself stays as given.
        scheme += char(std::tolower(static_cast<unsigned char>(c)));
    }
    const auto rest = url.substr(colon + 1);
    if (scheme == "http" || scheme == "https") {
        if (!rest.starts_with("//") || !has_host(url)) return refuse();
        return {};
    }
    // These schemes have no host to check. "tel:" alone is refused for its empty rest, and
    // "mailto:/x" for the slash.
    if ((scheme == "mailto" || scheme == "tel") && !rest.empty() && !rest.starts_with("/")) return {};
    return refuse();
}

void ShellPlugin::initialize(App& app) {
    m_app = &app;
    m_main.remember();
}

std::expected<void, std::string> ShellPlugin::open(const std::string& url) {
    if (auto ok = check_openable_link(url); !ok) return ok;
    // Capturing by reference works because m_main.call() returns only after launch has run, so url
    // outlives it.
    auto launch = [&]() -> std::expected<void, std::string> {
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
        std::string text = error ? error->message : "no handler";
        if (error) g_error_free(error);
        return std::unexpected("Could not open " + url + ": " + text);
    };
    // Before initialize() there is no app to post to, so the launch runs on the calling thread.
    return m_app ? m_main.call(*m_app, launch) : launch();
}

bool ShellPlugin::handle(App&, const Invocation& call, const Reply& reply) {
    // False leaves the command unhandled and sends no reply; each path below replies once and
    // returns true.
    if (call.command != "open") return false;
    const auto& args = call.args;
    if (!args.contains("path") || !args["path"].is_string()) {
        reply.err("Refusing to open a link that is not a text");
        return true;
    }
    if (auto ok = open(args["path"].get<std::string>()); ok)
        reply.ok(nullptr);
    else
        reply.err(ok.error());
    return true;
}

std::unique_ptr<Plugin> make_shell_plugin() { return std::make_unique<ShellPlugin>(); }

}  // namespace voxlane::framework::plugins
