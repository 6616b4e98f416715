// The tray's menu: its items in the user's language, and what choosing one or clicking the icon does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/app.h"

namespace voxlane::shell {

struct TrayMenuItem {
    std::string id;  // empty for a separator
    std::string label;
};

// The menu in display order: show, check_updates, a separator, quit. German when the first preferred
// language starts with "de", Portuguese with "pt" (exact, case-sensitive), English otherwise.
[[nodiscard]] std::vector<TrayMenuItem> tray_menu_items(const std::vector<std::string>& preferred_languages);

inline constexpr std::string_view k_tray_tooltip = "Voxlane - Voice Dictation";

// A chosen menu item: "show" shows and focuses `main`; "check_updates" does the same, then emits
// `check-for-updates` (nothing at all without `main`); "quit" ends the process with 0.
void on_tray_menu_event(framework::App& app, std::string_view id);

// Shows the main window and gives it the focus; null when there is none.
framework::Window* show_main(framework::App& app);

// The icon's left click (released): shows and focuses `main`.
void on_tray_icon_left_click(framework::App& app);

}  // namespace voxlane::shell
