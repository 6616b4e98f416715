// Ending and restarting the program.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "framework/plugin.h"

namespace voxlane::framework::plugins {

class ProcessPlugin final : public Plugin {
  public:
    [[nodiscard]] std::string_view name() const override { return "process"; }
    // exit {code}, restart. Neither answers: the process ends.
    bool handle(App& app, const Invocation& call, const Reply& reply) override;

  private:
    // Held, never sent, while the process ends: a dropped reply would reject the page's call first.
    std::vector<Reply> m_ending;
};

// Starts the running executable again with the program's own arguments, then ends this process
// through the framework's exit path with code 0. Error (nothing ends): "Could not restart: {}".
[[nodiscard]] std::expected<void, std::string> restart(App& app);

[[nodiscard]] std::unique_ptr<Plugin> make_process_plugin();

}  // namespace voxlane::framework::plugins
