/*
 * Wraps the plug-in's parking of one key in two callbacks that capture a raw pointer, so the
 * plug-in must outlive whoever keeps them.
 */
#include "hotkey/fn_key/trigger_parking.h"

namespace voxlane::hotkey::fn_key {

namespace {

// The trigger's key code as the plug-in names keys.
constexpr const char* k_trigger_key = "Insert";

}  // namespace

TriggerParking park_global_shortcuts(framework::plugins::GlobalShortcutPlugin* plugin) {
    if (plugin == nullptr) return {};
    return {[plugin] { plugin->park_key(k_trigger_key); }, [plugin] { plugin->resume_key(k_trigger_key); }};
}

// A plug-in that is missing or of another type casts to null and yields empty callbacks.
TriggerParking park_global_shortcuts(framework::App& app) {
    return park_global_shortcuts(
        dynamic_cast<framework::plugins::GlobalShortcutPlugin*>(app.plugin("global-shortcut")));
}

}  // namespace voxlane::hotkey::fn_key
