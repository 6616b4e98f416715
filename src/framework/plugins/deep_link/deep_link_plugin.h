// The program's own URL scheme ("voxlane"): a start with such a link keeps it as the current link and
// announces it with the event "deep-link://new-url" (payload: the list of links).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/plugin.h"

namespace voxlane::framework::plugins {

class DeepLinkPlugin final : public Plugin {
public:
    [[nodiscard]] std::string_view name() const override { return "deep-link"; }
    // Reads the schemes from Context::plugin_config["deep-link"]["desktop"]["schemes"] and the links from
    // the command line.
    void initialize(App& app) override;
    // The links among `args` (a command line, program first) become the current ones and are announced;
    // a command line without one changes nothing.
    void open(App& app, const std::vector<std::string>& args);
    // get_current: the links of the start, or null.
    bool handle(App& app, const Invocation& call, const Reply& reply) override;

    [[nodiscard]] const std::optional<std::vector<std::string>>& current() const { return m_current; }

private:
    std::vector<std::string> m_schemes;
    std::optional<std::vector<std::string>> m_current;
};

[[nodiscard]] std::unique_ptr<Plugin> make_deep_link_plugin();

}  // namespace voxlane::framework::plugins
