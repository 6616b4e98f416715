// Lending the trigger key from the dictation hotkey to the Fn-key hook while both are on.
#pragma once

#include "framework/app.h"
#include "framework/plugins/global_shortcut/global_shortcut_plugin.h"
#include "hotkey/fn_key/windows_keyboard_hook.h"

namespace voxlane::hotkey::fn_key {

// Parks and resumes the global-shortcut plug-in's chords on the trigger (Insert): they stay registered
// and silent while the hook runs. Empty when `plugin` is null. The plug-in works on the main thread:
// call the hook's start and stop there, or from a thread the main thread is not waiting for.
[[nodiscard]] TriggerParking park_global_shortcuts(framework::plugins::GlobalShortcutPlugin* plugin);

// The same for the application's global-shortcut plug-in, when it has one.
[[nodiscard]] TriggerParking park_global_shortcuts(framework::App& app);

}  // namespace voxlane::hotkey::fn_key
