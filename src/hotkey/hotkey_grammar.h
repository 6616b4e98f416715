// The accelerator texts the pages keep for the dictation and notes hotkeys ("Insert", "Alt+F",
// "Ctrl+Shift+Space") turned into the chord the global-shortcut plug-in grabs.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "framework/plugins/global_shortcut/shortcut.h"

namespace voxlane::hotkey {

// A set of modifiers (Alt, Control, Shift, Super) and one key named by its W3C keyboard event code.
using HotkeyShortcut = framework::plugins::Shortcut;

// Parses an accelerator: pieces split at every "+", each trimmed of Unicode white space and
// lower-cased (Unicode), then looked up as a modifier word or a key word; a later key word replaces an
// earlier one. Errors, in this precedence: "Empty hotkey string" (empty text), "Unknown key: {}" (the
// first piece that is neither, trimmed and lower-cased), "No key code specified in hotkey".
// The text "fn" of the Fn-key mode is an unknown key here.
[[nodiscard]] std::expected<HotkeyShortcut, std::string> parse_hotkey(std::string_view text);

}  // namespace voxlane::hotkey
