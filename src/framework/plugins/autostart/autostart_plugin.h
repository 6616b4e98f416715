// Start at sign-in: an XDG autostart entry that runs the executable without extra arguments.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "framework/plugin.h"

namespace voxlane::framework::plugins {

struct AutostartOptions {
    std::optional<std::filesystem::path> autostart_dir;  // default: $XDG_CONFIG_HOME/autostart
    std::optional<std::filesystem::path> executable;     // default: the running executable
};

class AutostartPlugin final : public Plugin {
public:
    explicit AutostartPlugin(AutostartOptions options = {});
    [[nodiscard]] std::string_view name() const override { return "autostart"; }
    void initialize(App& app) override;
    // is_enabled, enable, disable.
    bool handle(App& app, const Invocation& call, const Reply& reply) override;

    [[nodiscard]] bool is_enabled() const;
    // Errors: "Could not enable start at sign-in: {}", "Could not disable start at sign-in: {}".
    [[nodiscard]] std::expected<void, std::string> enable();
    [[nodiscard]] std::expected<void, std::string> disable();
    [[nodiscard]] std::expected<std::filesystem::path, std::string> entry_path() const;

private:
    AutostartOptions m_options;
    std::string m_name = "Voxlane";
};

[[nodiscard]] std::unique_ptr<Plugin> make_autostart_plugin(AutostartOptions options = {});

// The Exec value of a desktop entry that runs `program` with no arguments: quoted and escaped as the
// desktop entry format wants it.
[[nodiscard]] std::string desktop_exec_value(const std::string& program);

}  // namespace voxlane::framework::plugins
