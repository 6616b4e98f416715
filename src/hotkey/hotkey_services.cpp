/*
 * Adapts the global-shortcut plug-in to the registry interface, supplies the wall-clock timestamp
 * and puts both hotkey states under the application's management.
 */
#include "hotkey/hotkey_services.h"

namespace voxlane::hotkey {

namespace {

class PluginShortcutRegistry final : public ShortcutRegistry {
  public:
    // Keeps a non-owning pointer that may be null; a non-null plug-in must outlive this registry.
    explicit PluginShortcutRegistry(framework::plugins::GlobalShortcutPlugin* plugin) : m_plugin(plugin) {}
    std::expected<void, std::string> register_shortcut(const HotkeyShortcut& shortcut,
                                                       ShortcutHandler handler) override {
        if (m_plugin == nullptr) return std::unexpected("Global shortcuts need an X11 display");
        return m_plugin->register_shortcut(shortcut, std::move(handler));
    }
    std::expected<void, std::string> unregister_shortcut(const HotkeyShortcut& shortcut) override {
        // Without a plug-in no chord can have been registered, so a release fails with that
        // reason.
        if (m_plugin == nullptr) return std::unexpected("Shortcut " + to_string(shortcut) + " is not registered");
        return m_plugin->unregister_shortcut(shortcut);
    }

  private:
    framework::plugins::GlobalShortcutPlugin* m_plugin;
};

}  // namespace

std::shared_ptr<ShortcutRegistry> plugin_shortcut_registry(framework::plugins::GlobalShortcutPlugin* plugin) {
    return std::make_shared<PluginShortcutRegistry>(plugin);
}

std::uint64_t HotkeyClock::timestamp_ms() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // A system clock set before 1970 gives a negative count; cast directly, -1 would become
    // 18446744073709551615.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// Until this has run, the register and unregister commands end in "state not managed".
void manage_hotkey_states(framework::App& app) {
    app.states().manage(std::make_shared<HotkeyStateWrapper>());
    app.states().manage(std::make_shared<NotesHotkeyStateWrapper>());
}

}  // namespace voxlane::hotkey
