// Text on the X11 CLIPBOARD selection, served by GTK from the main loop: the text stays available to
// other programs for as long as the main loop runs and nobody else takes the selection.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "framework/plugin.h"
#include "framework/plugins/main_thread.h"

namespace voxlane::framework::plugins {

class ClipboardPlugin final : public Plugin {
public:
    [[nodiscard]] std::string_view name() const override { return "clipboard-manager"; }
    void initialize(App& app) override;
    // write_text {text}, read_text, clear.
    bool handle(App& app, const Invocation& call, const Reply& reply) override;

    // Any thread; the work runs on the main thread (a worker waits for it). Error: "No clipboard".
    [[nodiscard]] std::expected<void, std::string> write_text(const std::string& text);
    // None when the clipboard holds no text.
    [[nodiscard]] std::expected<std::optional<std::string>, std::string> read_text();
    [[nodiscard]] std::expected<void, std::string> clear();

private:
    App* m_app = nullptr;
    MainThread m_main;
};

[[nodiscard]] std::unique_ptr<Plugin> make_clipboard_plugin();

}  // namespace voxlane::framework::plugins
