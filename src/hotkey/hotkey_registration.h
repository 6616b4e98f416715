// The bodies of the dictation and notes hotkey commands. Each locks its hotkey's state for its whole
// run (the update bodies twice, once per step) and calls the shortcut registry inline: the commands
// run on the main thread, where the plug-in does its work.
#pragma once

#include <expected>
#include <string>

#include "framework/app.h"
#include "hotkey/hotkey_state.h"

namespace voxlane::hotkey {

// Parses, releases the chord held, registers the new one bound to handle_hotkey_event. Errors: the
// parse error (the earlier chord stays registered), k_poisoned_lock_text, "Failed to register
// shortcut: {}" (the earlier chord released, the configuration unchanged).
[[nodiscard]] std::expected<void, std::string> hotkey_register(framework::App& app, const HotkeyConfig& config);
// Errors: k_poisoned_lock_text, "Failed to unregister shortcut: {}". Nothing registered is a success.
[[nodiscard]] std::expected<void, std::string> hotkey_unregister(framework::App& app);
// Unregisters (whatever that gives), then registers.
[[nodiscard]] std::expected<void, std::string> hotkey_update_config(framework::App& app,
                                                                    const HotkeyConfig& config);
// False also when the state is absent or its lock poisoned.
[[nodiscard]] bool hotkey_is_registered(framework::App& app);
[[nodiscard]] std::expected<HotkeyConfig, std::string> hotkey_get_config(framework::App& app);
[[nodiscard]] bool hotkey_is_toggle_recording(framework::App& app);
void hotkey_reset_toggle(framework::App& app);

// The notes twins; their failures read "Failed to register notes shortcut: {}" and
// "Failed to unregister notes shortcut: {}".
[[nodiscard]] std::expected<void, std::string> notes_hotkey_register(framework::App& app,
                                                                     const HotkeyConfig& config);
[[nodiscard]] std::expected<void, std::string> notes_hotkey_unregister(framework::App& app);
[[nodiscard]] std::expected<void, std::string> notes_hotkey_update_config(framework::App& app,
                                                                          const HotkeyConfig& config);
[[nodiscard]] bool notes_hotkey_is_registered(framework::App& app);
[[nodiscard]] std::expected<HotkeyConfig, std::string> notes_hotkey_get_config(framework::App& app);

}  // namespace voxlane::hotkey
