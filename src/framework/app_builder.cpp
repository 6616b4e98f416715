// Placeholder desktop runner: plain GTK windows from the records, no webviews yet.
#include <gtk/gtk.h>

#include "framework/app.h"

namespace voxlane::framework {

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
    m_plugins.push_back(std::move(plugin));
    return *this;
}
AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
    m_handler = std::move(handler);
    return *this;
}
AppBuilder& AppBuilder::setup(SetupHook hook) {
    m_setup = std::move(hook);
    return *this;
}
AppBuilder& AppBuilder::automation(bool enabled) {
    m_automation = enabled;
    return *this;
}

int AppBuilder::run(App& app, Context context) {
    gtk_init(nullptr, nullptr);
    app.set_context(std::move(context));
    for (auto& p : m_plugins) app.add_plugin(std::move(p));
    for (const auto& rec : app.context().windows) {
        GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(w), rec.title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(w), int(rec.width), int(rec.height));
        if (rec.visible) gtk_widget_show_all(w);
        g_signal_connect(w, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    }
    if (m_setup) {
        if (auto r = m_setup(app); !r) return 1;
    }
    gtk_main();
    return 0;
}

}  // namespace voxlane::framework
