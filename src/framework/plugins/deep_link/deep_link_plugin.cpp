/*
 * Picks links with a configured scheme out of a command line, keeps them as the current ones and
 * emits an event. The start's arguments go through open, and a later call of open with links
 * replaces the list that get_current answers with.
 */
#include "framework/plugins/deep_link/deep_link_plugin.h"

#include <cctype>

#include "framework/app.h"

namespace voxlane::framework::plugins {

namespace {

// Ignores case and needs the colon right after the scheme: for "voxlane", "VoxLane:x" matches and
// "voxlanes:x" does not, having an s at index 7.
bool has_scheme(const std::string& arg, const std::string& scheme) {
    if (arg.size() <= scheme.size() || arg[scheme.size()] != ':') return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(arg[i])) != std::tolower(static_cast<unsigned char>(scheme[i])))
            return false;
    return true;
}

}  // namespace

void DeepLinkPlugin::initialize(App& app) {
    const auto& config = app.context().plugin_config;
    if (config.is_object() && config.contains("deep-link")) {
        const auto& desktop = config["deep-link"].value("desktop", Json::object());
        if (desktop.is_object() && desktop.contains("schemes") && desktop["schemes"].is_array())
            for (const auto& s : desktop["schemes"])
                if (s.is_string()) m_schemes.push_back(s.get<std::string>());
    }
    // The schemes have to be loaded by now, or no argument would match.
    open(app, app.args());
}

void DeepLinkPlugin::open(App& app, const std::vector<std::string>& args) {
    std::vector<std::string> links;
    for (std::size_t i = 1; i < args.size(); ++i)
        for (const auto& scheme : m_schemes)
            if (has_scheme(args[i], scheme)) links.push_back(args[i]);
    if (links.empty()) return;
    // Stored before the event goes out, so a listener that asks get_current finds the new links.
    m_current = links;
    app.emit("deep-link://new-url", Json(links));
}

bool DeepLinkPlugin::handle(App&, const Invocation& call, const Reply& reply) {
    if (call.command != "get_current") return false;
    reply.ok(m_current ? Json(*m_current) : Json(nullptr));
    return true;
}

std::unique_ptr<Plugin> make_deep_link_plugin() { return std::make_unique<DeepLinkPlugin>(); }

}  // namespace voxlane::framework::plugins
