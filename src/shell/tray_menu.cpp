/*
 * Builds the tray's menu entries and carries out the chosen one. The ids the builder gives out are
 * the strings the event handler compares, so both must change together; an id it does not know,
 * such as the separator's empty one, does nothing.
 */
#include "shell/tray_menu.h"

namespace voxlane::shell {

namespace {
struct Texts {
    const char* show;
    const char* check_updates;
    const char* quit;
};

constexpr Texts k_english{"Show Voxlane", "Check for Updates", "Quit Voxlane"};
constexpr Texts k_portuguese{"Mostrar Voxlane", "Verificar atualizações", "Sair do Voxlane"};
constexpr Texts k_german{"Voxlane anzeigen", "Nach Updates suchen", "Voxlane beenden"};

const Texts& texts_for(const std::vector<std::string>& languages) {
    // Only the first two bytes of the first entry count: "pt-BR" gives "pt", while "DE", or "de"
    // in second place, ends in English. The size check turns away entries too short to hold a
    // code.
    if (languages.empty() || languages.front().size() < 2) return k_english;
    const std::string_view code = std::string_view(languages.front()).substr(0, 2);
    if (code == "de") return k_german;
    if (code == "pt") return k_portuguese;
    return k_english;
}

}  // namespace

// Show and focus errors are the window's own business; the tray never reports them.
framework::Window* show_main(framework::App& app) {
    auto* main = app.window("main");
    if (main) {
        main->show();
        main->set_focus();
    }
    return main;
}

std::vector<TrayMenuItem> tray_menu_items(const std::vector<std::string>& preferred_languages) {
    const auto& t = texts_for(preferred_languages);
    return {{"show", t.show}, {"check_updates", t.check_updates}, {"", ""}, {"quit", t.quit}};
}

void on_tray_menu_event(framework::App& app, std::string_view id) {
    if (id == "show") {
        show_main(app);
    } else if (id == "check_updates") {
        if (show_main(app)) app.emit("check-for-updates", nullptr);
    } else if (id == "quit") {
        app.exit(0);
    }
}

void on_tray_icon_left_click(framework::App& app) { show_main(app); }

}  // namespace voxlane::shell
