/*
 * Shows a tray icon by exporting a StatusNotifierItem object on the session bus and its menu
 * through a dbusmenu server. Tray::create() decodes the icon, exports the object, then builds the
 * menu; from there GLib callbacks drive it, answering property reads, passing clicks to the
 * handlers in options and registering again whenever a host appears. Impl holds all state, and the
 * callbacks reach it through a raw pointer, so its destructor has to detach them. Without a
 * session bus the Tray still exists and accepts changes, but shows nothing.
 */
#include "framework/plugins/tray/tray.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <cstdint>

#include "framework/log.h"

namespace voxlane::framework::plugins {

namespace {

constexpr const char* k_item_path = "/StatusNotifierItem";
constexpr const char* k_menu_path = "/MenuBar";
constexpr const char* k_item_interface = "org.kde.StatusNotifierItem";
constexpr const char* k_watcher_name = "org.kde.StatusNotifierWatcher";

// GDBus checks calls and property reads against this description before the callbacks run. A
// property added here also needs a branch in Impl::property(), and one added only there is never
// asked for.
constexpr const char* k_item_xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

auto logger() { return log::module("tray"); }

// Takes ownership of the error and frees it, so the pointer must not be used afterwards. A null
// error gives a fixed text.
std::string take_error(GError* error) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

struct Pixmap {
    int width = 0;
    int height = 0;
    // Four bytes a pixel with no padding between rows, so a 22 by 22 icon takes 22 * 22 * 4 = 1936
    // bytes.
    std::string argb;  // ARGB32 in network byte order, as the item's pixmaps carry it
};

std::expected<Pixmap, std::string> decode_png(const std::string& png) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    GError* error = nullptr;
    // The steps stop at the first failure. Closing the loader completes the decoding, so an image
    // cut short can pass the write and still fail at the close.
    bool ok =
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), &error) &&
        gdk_pixbuf_loader_close(loader, &error) && gdk_pixbuf_loader_get_pixbuf(loader) != nullptr;
    if (!ok && error == nullptr) gdk_pixbuf_loader_close(loader, nullptr);
    if (!ok) {
        g_object_unref(loader);
        return std::unexpected("The tray icon is not a readable PNG image: " +
                               (error ? take_error(error) : std::string("no image")));
    }
    // The loader owns this pixbuf, so the loader is released only after the pixels have been
    // copied.
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    Pixmap out{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), {}};
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    // The cast comes first so that the whole product is computed as size_t rather than int.
    out.argb.reserve(static_cast<std::size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y) {
        // Rows are found through the stride, since they may be padded: 5 pixels of 3 channels fill
        // 15 bytes, but the next row may start at 16.
        const guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < out.width; ++x) {
            const guchar* p = row + x * channels;
            // The pixbuf stores red, green, blue and perhaps alpha; the item wants alpha first.
            // Bytes 10 20 30 80 become 80 10 20 30, and a pixel without alpha gets 0xff, fully
            // opaque.
            out.argb.push_back(static_cast<char>(alpha ? p[3] : 0xff));
            out.argb.push_back(static_cast<char>(p[0]));
            out.argb.push_back(static_cast<char>(p[1]));
            out.argb.push_back(static_cast<char>(p[2]));
        }
    }
    g_object_unref(loader);
    return out;
}

}  // namespace

// The item is our own StatusNotifierItem on the session bus, so that a left click (Activate) reaches
// the program; its menu is exported over com.canonical.dbusmenu, which hosts show on a right click.
struct Tray::Impl {
    TrayOptions options;
    Pixmap icon;
    GDBusConnection* connection = nullptr;
    guint object_id = 0;
    guint name_id = 0;
    guint watch_id = 0;
    DbusmenuServer* menu_server = nullptr;
    DbusmenuMenuitem* menu_root = nullptr;

    // The watch, the name and the object go first, as they can call back into this Impl or use the
    // connection; the connection's reference is dropped last. Each step tests its field because
    // start() may have stopped early.
    ~Impl() {
        if (watch_id) g_bus_unwatch_name(watch_id);
        if (name_id) g_bus_unown_name(name_id);
        if (object_id) g_dbus_connection_unregister_object(connection, object_id);
        if (menu_server) g_object_unref(menu_server);
        if (menu_root) g_object_unref(menu_root);
        if (connection) g_object_unref(connection);
    }

    void emit_signal(const char* name, GVariant* args = nullptr) {
        // There is no connection when create() sets the first icon, before start(), or when the
        // session bus could not be reached.
        if (connection == nullptr) return;
        g_dbus_connection_emit_signal(connection, nullptr, k_item_path, k_item_interface, name, args, nullptr);
    }

    // Builds the array of images, with one entry for the current icon or none when no icon is set.
    // The array type is given up front, so an empty list still has the right signature.
    GVariant* pixmaps() const {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
        if (!icon.argb.empty()) {
            // GLib copies the pixel bytes here, so a reply stays valid when set_icon() replaces
            // the icon. The builder takes over the floating reference.
            GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, icon.argb.data(), icon.argb.size(), 1);
            g_variant_builder_add(&builder, "(ii@ay)", icon.width, icon.height, bytes);
        }
        return g_variant_builder_end(&builder);
    }

    // The element type must be named, since there are no children to derive it from.
    static GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

    // Returns a new floating variant, which GDBus takes over, or null for an unknown name. Values
    // are read from options and icon at the time of the call, so a change is visible as soon as a
    // host asks again.
    GVariant* property(const gchar* name) const {
        const std::string_view n(name);
        if (n == "Category") return g_variant_new_string("ApplicationStatus");
        if (n == "Id") return g_variant_new_string(options.id.c_str());
        if (n == "Title") return g_variant_new_string(options.tooltip.c_str());
        if (n == "Status") return g_variant_new_string("Active");
        if (n == "WindowId") return g_variant_new_int32(0);
        if (n == "IconPixmap") return pixmaps();
        if (n == "OverlayIconPixmap" || n == "AttentionIconPixmap") return empty_pixmaps();
        if (n == "IconName" || n == "OverlayIconName" || n == "AttentionIconName" || n == "AttentionMovieName")
            return g_variant_new_string("");
        if (n == "ToolTip")
            return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), options.tooltip.c_str(), "");
        // False tells the host that a left click should call Activate rather than open the menu.
        if (n == "ItemIsMenu") return g_variant_new_boolean(FALSE);
        if (n == "Menu") return g_variant_new_object_path(k_menu_path);
        return nullptr;
    }

    static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                          GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // The reply goes out before the handler runs, so the host does not wait for the program's
        // work. This call consumes the invocation, which must not be touched afterwards.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        // The host shows the exported menu itself on ContextMenu; a middle click and scrolling do nothing.
        if (g_strcmp0(method, "Activate") != 0 || !self->options.on_activate) return;
        // The caller is GLib's C code, which a C++ exception must not unwind through, so a failing
        // handler is logged here.
        try {
            self->options.on_activate();
        } catch (const std::exception& e) {
            logger()->error("[Tray] click handler failed: {}", e.what());
        }
    }

    static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* name, GError** error, gpointer data) {
        GVariant* value = static_cast<Impl*>(data)->property(name);
        // GDBus requires the error to be set whenever null is returned.
        if (value == nullptr)
            g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No such property: %s", name);
        return value;
    }

    void register_with_watcher() {
        // The item is registered under the connection's unique name, which exists from the start,
        // so this need not wait for the name requested in start().
        const gchar* unique = g_dbus_connection_get_unique_name(connection);
        g_dbus_connection_call(
            connection, k_watcher_name, "/StatusNotifierWatcher", k_watcher_name, "RegisterStatusNotifierItem",
            g_variant_new("(s)", unique), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer) {
                GError* error = nullptr;
                GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                if (reply == nullptr) {
                    logger()->warn("[Tray] The StatusNotifier host refused the tray icon: {}", take_error(error));
                    return;
                }
                g_variant_unref(reply);
                logger()->info("[Tray] Tray icon registered with the StatusNotifier host");
            },
            nullptr);
    }

    // Runs each time a watcher gets the name, so a restarted panel learns about the item again.
    static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        static_cast<Impl*>(data)->register_with_watcher();
    }

    static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer) {
        // Called at once when no host runs, and again whenever the panel goes away; the item stays
        // exported and registers again when a host appears.
        logger()->warn(
            "[Tray] No StatusNotifier host is running: the tray icon is not shown until a panel with a "
            "tray starts");
    }

    // Trouble with the bus is logged and still returned as success, so the program runs on without
    // an icon. On those early returns menu_server stays null, which build_menu() allows for.
    std::expected<void, std::string> start() {
        GError* error = nullptr;
        connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (connection == nullptr) {
            logger()->warn("[Tray] No session bus, so no tray icon: {}", take_error(error));
            return {};
        }
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(k_item_xml, nullptr);
        static const GDBusInterfaceVTable vtable{&Impl::on_method, &Impl::on_get_property, nullptr, {}};
        // The object is exported before the watch begins, so a host told about the item can read
        // its properties straight away. this becomes the callbacks' data.
        object_id = g_dbus_connection_register_object(connection, k_item_path, node->interfaces[0], &vtable,
                                                      this, nullptr, &error);
        g_dbus_node_info_unref(node);
        if (object_id == 0) {
            logger()->warn("[Tray] Could not export the tray icon: {}", take_error(error));
            return {};
        }
        menu_server = dbusmenu_server_new(k_menu_path);
        // The process id and a counter keep names apart between programs and between trays of one
        // program: the first tray of process 4321 ends in "-4321-1".
        const std::string name =
            "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++s_items);
        name_id = g_bus_own_name_on_connection(connection, name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                               nullptr, nullptr, nullptr);
        watch_id = g_bus_watch_name_on_connection(connection, k_watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                  &Impl::on_watcher_appeared, &Impl::on_watcher_vanished, this,
                                                  nullptr);
        return {};
    }

    // The id was attached to the item by build_menu(); separators have none and are not connected
    // to this handler.
    static void on_item_activated(DbusmenuMenuitem* item, guint, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "voxlane-tray-id"));
        if (id == nullptr || !self->options.on_menu_item) return;
        try {
            self->options.on_menu_item(id);
        } catch (const std::exception& e) {
            logger()->error("[Tray] menu handler failed: {}", e.what());
        }
    }

    // Builds a complete new tree and then swaps it in, so hosts never see a half-filled menu. Must
    // run after start() when a server is wanted, because start() does not set a root itself. items
    // is taken by value, which lets create() pass options.menu although it is assigned again
    // below.
    std::expected<void, std::string> build_menu(std::vector<TrayMenuItem> items) {
        // Refused before anything is touched, so the menu in use stays as it was.
        if (items.empty()) return std::unexpected("The tray menu needs at least one item");
        DbusmenuMenuitem* root = dbusmenu_menuitem_new();
        for (auto& item : items) {
            DbusmenuMenuitem* entry = dbusmenu_menuitem_new();
            // An item with neither id nor label stands for a separator; one with only a label can
            // be clicked and reports an empty id.
            if (item.id.empty() && item.label.empty()) {
                dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
            } else {
                dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_LABEL, item.label.c_str());
                // The entry owns this copy of the id and frees it with itself, so it does not
                // depend on items, which is moved away below.
                g_object_set_data_full(G_OBJECT(entry), "voxlane-tray-id", g_strdup(item.id.c_str()), g_free);
                g_signal_connect(entry, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                                 G_CALLBACK(&Impl::on_item_activated), this);
            }
            dbusmenu_menuitem_child_append(root, entry);
            // The root took its own reference when the entry was appended, so ours is dropped and
            // the entry lives as long as the tree needs it.
            g_object_unref(entry);
        }
        // The server switches to the new root before our reference to the old one goes. The server
        // holds its own reference, and menu_root keeps ours until the next swap or the destructor.
        if (menu_server) dbusmenu_server_set_root(menu_server, root);
        if (menu_root) g_object_unref(menu_root);
        menu_root = root;
        options.menu = std::move(items);
        return {};
    }

    // Decoding comes first, so a bad image leaves the current icon in place and sends no signal.
    // NewIcon carries no image; hosts read IconPixmap again after it.
    std::expected<void, std::string> set_icon(const std::string& png) {
        auto decoded = decode_png(png);
        if (!decoded) return std::unexpected(decoded.error());
        icon = std::move(*decoded);
        emit_signal("NewIcon");
        return {};
    }

    static inline unsigned s_items = 0;  // main thread only
};

Tray::Tray(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
// Defined here because deleting Impl through the unique_ptr needs its full definition.
Tray::~Tray() = default;

// The icon and the menu are checked before start(), so bad input returns an error without anything
// having appeared on the bus. The menu is built last because it needs the server that start()
// creates.
std::expected<std::unique_ptr<Tray>, std::string> Tray::create(TrayOptions options) {
    auto impl = std::make_unique<Impl>();
    impl->options = std::move(options);
    if (auto ok = impl->set_icon(impl->options.icon_png); !ok) return std::unexpected(ok.error());
    if (impl->options.menu.empty()) return std::unexpected("The tray menu needs at least one item");
    if (auto ok = impl->start(); !ok) return std::unexpected(ok.error());
    if (auto ok = impl->build_menu(impl->options.menu); !ok) return std::unexpected(ok.error());
    return std::unique_ptr<Tray>(new Tray(std::move(impl)));
}

std::expected<void, std::string> Tray::set_icon(const std::string& png) { return m_impl->set_icon(png); }

std::expected<void, std::string> Tray::set_menu(std::vector<TrayMenuItem> items) {
    return m_impl->build_menu(std::move(items));
}

// The text is stored before the signals, so a host that reads back at once gets the new one. Two
// signals are needed because the same text is served as both Title and ToolTip.
void Tray::set_tooltip(const std::string& tooltip) {
    m_impl->options.tooltip = tooltip;
    m_impl->emit_signal("NewTitle");
    m_impl->emit_signal("NewToolTip");
}

}  // namespace voxlane::framework::plugins
