// Opening links in the user's default handler: only absolute http, https, mailto and tel links.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "framework/plugin.h"
#include "framework/plugins/main_thread.h"

namespace voxlane::framework::plugins {

// Whether the link may leave the program. Error: "Refusing to open {}: only http, https, mailto and tel
// links can be opened" (the link as given, control characters shown as "?").
[[nodiscard]] std::expected<void, std::string> check_openable_link(std::string_view url);

class ShellPlugin final : public Plugin {
public:
    [[nodiscard]] std::string_view name() const override { return "shell"; }
    void initialize(App& app) override;
    // open {path: url}
    bool handle(App& app, const Invocation& call, const Reply& reply) override;

    // Checks the link, then hands it to the desktop's default handler on the main thread (links that a
    // page opens in a new window come here too). Errors: check_openable_link's, "Could not open {}: {}".
    [[nodiscard]] std::expected<void, std::string> open(const std::string& url);

private:
    App* m_app = nullptr;
    MainThread m_main;
};

[[nodiscard]] std::unique_ptr<Plugin> make_shell_plugin();

}  // namespace voxlane::framework::plugins
