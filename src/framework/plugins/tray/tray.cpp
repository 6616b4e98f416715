#include "framework/plugins/tray/tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "framework/log.h"

namespace voxlane::framework::plugins {

namespace {

std::expected<void, std::string> check_png(const std::string& png) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    GError* error = nullptr;
    bool ok =
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), &error) &&
        gdk_pixbuf_loader_close(loader, &error) && gdk_pixbuf_loader_get_pixbuf(loader) != nullptr;
    if (!ok && error == nullptr) gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
    if (ok) return {};
    std::string text = error ? error->message : "no image";
    if (error) g_error_free(error);
    return std::unexpected("The tray icon is not a readable PNG image: " + text);
}

}  // namespace

struct Tray::Impl {
    TrayOptions options;
    AppIndicator* indicator = nullptr;
    GtkWidget* menu = nullptr;
    // appindicator hands the icon to the host by name inside a theme folder, so the PNG lives in a
    // private folder of our own; each change gets a new name because hosts cache icons by name.
    std::filesystem::path icon_dir;
    std::filesystem::path icon_file;
    unsigned icon_serial = 0;

    ~Impl() {
        if (indicator) g_object_unref(indicator);
        if (menu) g_object_unref(menu);
        std::error_code ec;
        if (!icon_dir.empty()) std::filesystem::remove_all(icon_dir, ec);
    }

    std::expected<void, std::string> write_icon(const std::string& png) {
        if (auto ok = check_png(png); !ok) return ok;
        std::error_code ec;
        if (icon_dir.empty()) {
            std::filesystem::path base = g_get_user_runtime_dir();
            icon_dir = base / (options.id + "-tray-" + std::to_string(getpid()));
            std::filesystem::create_directories(icon_dir, ec);
            if (ec) return std::unexpected("Could not write the tray icon: " + ec.message());
            chmod(icon_dir.c_str(), 0700);
        }
        auto name = "tray-icon-" + std::to_string(++icon_serial);
        auto file = icon_dir / (name + ".png");
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(png.data(), std::streamsize(png.size()));
            if (!out) return std::unexpected("Could not write the tray icon: " + file.string());
        }
        if (!icon_file.empty()) std::filesystem::remove(icon_file, ec);
        icon_file = file;
        app_indicator_set_icon_theme_path(indicator, icon_dir.c_str());
        app_indicator_set_icon_full(indicator, name.c_str(), options.tooltip.c_str());
        return {};
    }

    static void on_item_activate(GtkMenuItem* item, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "voxlane-tray-id"));
        if (id == nullptr || !self->options.on_menu_item) return;
        try {
            self->options.on_menu_item(id);
        } catch (const std::exception& e) {
            log::module("tray")->error("[Tray] menu handler failed: {}", e.what());
        }
    }

    std::expected<void, std::string> build_menu(std::vector<TrayMenuItem> items) {
        if (items.empty()) return std::unexpected("The tray menu needs at least one item");
        GtkWidget* fresh = gtk_menu_new();
        g_object_ref_sink(fresh);
        for (auto& item : items) {
            GtkWidget* widget = nullptr;
            if (item.id.empty() && item.label.empty()) {
                widget = gtk_separator_menu_item_new();
            } else {
                widget = gtk_menu_item_new_with_label(item.label.c_str());
                g_object_set_data_full(G_OBJECT(widget), "voxlane-tray-id", g_strdup(item.id.c_str()),
                                       g_free);
                g_signal_connect(widget, "activate", G_CALLBACK(&Impl::on_item_activate), this);
            }
            gtk_menu_shell_append(GTK_MENU_SHELL(fresh), widget);
            gtk_widget_show(widget);
        }
        app_indicator_set_menu(indicator, GTK_MENU(fresh));
        if (menu) g_object_unref(menu);
        menu = fresh;
        options.menu = std::move(items);
        return {};
    }
};

Tray::Tray(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
Tray::~Tray() = default;

std::expected<std::unique_ptr<Tray>, std::string> Tray::create(TrayOptions options) {
    if (auto ok = check_png(options.icon_png); !ok) return std::unexpected(ok.error());
    auto impl = std::make_unique<Impl>();
    impl->options = std::move(options);
    impl->indicator =
        app_indicator_new(impl->options.id.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    app_indicator_set_title(impl->indicator, impl->options.tooltip.c_str());
    if (auto ok = impl->write_icon(impl->options.icon_png); !ok) return std::unexpected(ok.error());
    if (auto ok = impl->build_menu(impl->options.menu); !ok) return std::unexpected(ok.error());
    app_indicator_set_status(impl->indicator, APP_INDICATOR_STATUS_ACTIVE);
    return std::unique_ptr<Tray>(new Tray(std::move(impl)));
}

std::expected<void, std::string> Tray::set_icon(const std::string& png) { return m_impl->write_icon(png); }

std::expected<void, std::string> Tray::set_menu(std::vector<TrayMenuItem> items) {
    return m_impl->build_menu(std::move(items));
}

void Tray::set_tooltip(const std::string& tooltip) {
    m_impl->options.tooltip = tooltip;
    app_indicator_set_title(m_impl->indicator, tooltip.c_str());
}

}  // namespace voxlane::framework::plugins
