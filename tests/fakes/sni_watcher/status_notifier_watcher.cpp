/*
 * Plays both sides of a desktop tray on the session bus: it owns the watcher name and takes item
 * registrations, and as a host it reads items and clicks them. The watcher side runs on its own
 * thread with its own GLib main loop, while host calls block the calling thread on a second
 * connection. start() must succeed before any host call, since it opens that connection.
 * Registrations and the outcome of claiming the name pass between threads under one mutex, with a
 * condition variable to wake start().
 */
#include "fakes/sni_watcher/status_notifier_watcher.h"

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace voxlane::test {

namespace {

constexpr const char* k_watcher_xml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

// Takes over the error and frees it, so the caller's pointer must not be used afterwards.
std::string take_error(GError* error) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

std::string menu_string(GVariant* props, const char* key) {
    const char* value = nullptr;
    // "&s" lends a pointer into the variant, so the text is copied before the caller drops props.
    // A missing key or another type gives an empty string.
    return g_variant_lookup(props, key, "&s", &value) ? std::string(value) : std::string();
}

bool menu_bool(GVariant* props, const char* key, bool fallback) {
    // GLib writes a gboolean, which is an int, so a C++ bool would be too small to receive it.
    gboolean value = FALSE;
    return g_variant_lookup(props, key, "b", &value) ? value != FALSE : fallback;
}

}  // namespace

struct StatusNotifierWatcher::Impl {
    mutable std::mutex mutex;
    std::condition_variable changed;
    // Grows in order of registration and is not pruned, so an index into it stays valid.
    std::vector<TrayItemAddress> items;
    std::optional<std::string> owner_error;
    bool owned = false;

    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GDBusConnection* connection = nullptr;  // the watcher's own
    GDBusConnection* host = nullptr;        // for the host-side calls, used from any thread
    std::thread thread;

    static void on_method(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*,
                          const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                          gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const gchar* service = nullptr;
        // Both methods take one string, so this fits either. A host registration is simply
        // answered, with nothing stored.
        g_variant_get(parameters, "(&s)", &service);
        if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
            // Items register either a bus name (item at the well-known path) or an object path on the
            // sender's connection.
            TrayItemAddress item = service[0] == '/' ? TrayItemAddress{sender, service}
                                                     : TrayItemAddress{service, "/StatusNotifierItem"};
            {
                std::lock_guard lock(self->mutex);
                self->items.push_back(item);
            }
            self->changed.notify_all();
            std::string announced = item.bus_name + item.object_path;
            g_dbus_connection_emit_signal(connection, nullptr, "/StatusNotifierWatcher",
                                          "org.kde.StatusNotifierWatcher", "StatusNotifierItemRegistered",
                                          g_variant_new("(s)", announced.c_str()), nullptr);
        }
        // Neither method has a result, but the caller waits for a reply, so an empty one is sent
        // for both.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* name, GError**, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // A host is reported from the start, without one having to register.
        if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
        if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
        GVariantBuilder builder;
        // Giving the array type up front lets the builder end properly even with no items.
        g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
        std::lock_guard lock(self->mutex);
        for (auto& item : self->items)
            g_variant_builder_add(&builder, "s", (item.bus_name + item.object_path).c_str());
        return g_variant_builder_end(&builder);
    }

    void run(std::string address) {
        // GDBus delivers method calls and name callbacks to the context that is the thread's
        // default when they are set up. Without this line they would go to the global context,
        // which this loop does not run.
        g_main_context_push_thread_default(context);
        GError* error = nullptr;
        connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (connection == nullptr) return fail(take_error(error));
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(k_watcher_xml, nullptr);
        static const GDBusInterfaceVTable vtable{&Impl::on_method, &Impl::on_property, nullptr, {}};
        guint registration = g_dbus_connection_register_object(
            connection, "/StatusNotifierWatcher", node->interfaces[0], &vtable, this, nullptr, &error);
        g_dbus_node_info_unref(node);
        if (registration == 0) return fail(take_error(error));
        // The name is claimed after the object is registered, so a client that sees the name
        // appear finds the object in place. If the name is already taken, the second callback runs
        // and start() reports it.
        guint owner = g_bus_own_name_on_connection(
            connection, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, gpointer data) {
                auto* self = static_cast<Impl*>(data);
                {
                    std::lock_guard lock(self->mutex);
                    self->owned = true;
                }
                self->changed.notify_all();
            },
            [](GDBusConnection*, const gchar*, gpointer data) {
                static_cast<Impl*>(data)->fail("the watcher name is owned by someone else");
            },
            this, nullptr);
        g_main_loop_run(loop);
        g_bus_unown_name(owner);
        g_dbus_connection_unregister_object(connection, registration);
        // Sends out what is still queued before the thread ends.
        g_dbus_connection_flush_sync(connection, nullptr, nullptr);
        g_main_context_pop_thread_default(context);
    }

    void fail(std::string text) {
        {
            std::lock_guard lock(mutex);
            // Keeps the first error, as that is the one start() should report.
            if (!owner_error) owner_error = std::move(text);
        }
        changed.notify_all();
    }

    GVariant* call(const TrayItemAddress& item, const char* interface, const char* method, GVariant* args,
                   const char* reply_type, std::string& error_text) const {
        GError* error = nullptr;
        // The call consumes floating args, and the caller must unref the reply. The calling thread
        // blocks for up to 10 seconds, so an item in the same process must be served from another
        // thread. A null reply_type accepts any reply.
        GVariant* result =
            g_dbus_connection_call_sync(host, item.bus_name.c_str(), item.object_path.c_str(), interface,
                                        method, args, reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
        if (result == nullptr) error_text = take_error(error);
        return result;
    }
};

StatusNotifierWatcher::StatusNotifierWatcher() : m_impl(std::make_unique<Impl>()) {}

StatusNotifierWatcher::~StatusNotifierWatcher() {
    if (m_impl->thread.joinable()) {
        // The quit is queued for the loop's thread, which holds the context. Quitting directly
        // could come before g_main_loop_run, which would then start and leave join() waiting.
        g_main_context_invoke(
            m_impl->context,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            m_impl->loop);
        m_impl->thread.join();
    }
    // Released after the join, because the thread uses the connection, loop and context until its
    // end.
    if (m_impl->connection) g_object_unref(m_impl->connection);
    if (m_impl->host) g_object_unref(m_impl->host);
    if (m_impl->loop) g_main_loop_unref(m_impl->loop);
    if (m_impl->context) g_main_context_unref(m_impl->context);
}

// Call it once per object: assigning a second thread over a running one would terminate the
// program.
std::expected<void, std::string> StatusNotifierWatcher::start() {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (address == nullptr) return std::unexpected(take_error(error));
    std::string bus(address);
    g_free(address);
    m_impl->host = g_dbus_connection_new_for_address_sync(
        bus.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (m_impl->host == nullptr) return std::unexpected(take_error(error));
    // Context and loop exist before the thread starts, since run() reads them without a lock.
    m_impl->context = g_main_context_new();
    m_impl->loop = g_main_loop_new(m_impl->context, FALSE);
    m_impl->thread = std::thread([impl = m_impl.get(), bus] { impl->run(bus); });
    std::unique_lock lock(m_impl->mutex);
    // The condition is checked before the first wait, so an outcome that arrived earlier is not
    // missed. After a timeout the thread keeps running until the destructor stops it.
    if (!m_impl->changed.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return m_impl->owned || m_impl->owner_error.has_value(); }))
        return std::unexpected("the watcher name was not granted in time");
    if (m_impl->owner_error) return std::unexpected(*m_impl->owner_error);
    return {};
}

std::vector<TrayItemAddress> StatusNotifierWatcher::items() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->items;
}

std::expected<std::string, std::string> StatusNotifierWatcher::item_property(const TrayItemAddress& item,
                                                                             const std::string& name) const {
    std::string error;
    GVariant* reply =
        m_impl->call(item, "org.freedesktop.DBus.Properties", "Get",
                     g_variant_new("(ss)", "org.kde.StatusNotifierItem", name.c_str()), "(v)", error);
    if (reply == nullptr) return std::unexpected(error);
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::string text;
    // Strings and paths are taken bare, as printing would add quotes: Active would become
    // 'Active'. Other types use GLib's text form, so a boolean gives true or false.
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
        g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH))
        text = g_variant_get_string(value, nullptr);
    else {
        gchar* printed = g_variant_print(value, FALSE);
        text = printed;
        g_free(printed);
    }
    g_variant_unref(value);
    g_variant_unref(reply);
    return text;
}

std::expected<std::vector<TrayMenuEntry>, std::string> StatusNotifierWatcher::read_menu(
    const TrayItemAddress& item) const {
    // The menu is a separate object on the item's bus name, and its path has to be asked for
    // first.
    auto menu_path = item_property(item, "Menu");
    if (!menu_path) return std::unexpected(menu_path.error());
    TrayItemAddress menu{item.bus_name, *menu_path};
    std::string error;
    // Asks for the layout below root id 0, at unlimited depth (-1), with an empty name list
    // meaning all properties.
    GVariant* reply =
        m_impl->call(menu, "com.canonical.dbusmenu", "GetLayout",
                     g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), "(u(ia{sv}av))", error);
    if (reply == nullptr) return std::unexpected(error);
    guint revision = 0;
    gint root_id = 0;
    GVariant* root_props = nullptr;
    GVariantIter* children = nullptr;
    g_variant_get(reply, "(u(i@a{sv}av))", &revision, &root_id, &root_props, &children);
    std::vector<TrayMenuEntry> entries;
    GVariant* child = nullptr;
    // g_variant_iter_loop frees child on each round, so it must not be unreferenced here, and
    // leaving the loop early would leak it.
    while (g_variant_iter_loop(children, "v", &child)) {
        gint id = 0;
        GVariant* props = nullptr;
        GVariantIter* grandchildren = nullptr;
        // These two are new references that the loop does not free, so each round releases them.
        // Submenus are not descended into; only the top level is returned.
        g_variant_get(child, "(i@a{sv}av)", &id, &props, &grandchildren);
        TrayMenuEntry entry{
            .id = id, .label = menu_string(props, "label"), .type = menu_string(props, "type")};
        // Menus leave out properties that have their default value. An entry with id 5 and just
        // the label "Quit" therefore comes out as standard, visible and enabled.
        if (entry.type.empty()) entry.type = "standard";
        entry.visible = menu_bool(props, "visible", true);
        entry.enabled = menu_bool(props, "enabled", true);
        entries.push_back(std::move(entry));
        g_variant_unref(props);
        g_variant_iter_free(grandchildren);
    }
    g_variant_iter_free(children);
    g_variant_unref(root_props);
    g_variant_unref(reply);
    return entries;
}

// The id is one that read_menu returned. Success means the menu answered the call, not that the
// action behind the entry has finished.
std::expected<void, std::string> StatusNotifierWatcher::click(const TrayItemAddress& item, int id) const {
    auto menu_path = item_property(item, "Menu");
    if (!menu_path) return std::unexpected(menu_path.error());
    std::string error;
    GVariant* reply =
        m_impl->call(TrayItemAddress{item.bus_name, *menu_path}, "com.canonical.dbusmenu", "Event",
                     g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr, error);
    if (reply == nullptr) return std::unexpected(error);
    g_variant_unref(reply);
    return {};
}

std::expected<void, std::string> StatusNotifierWatcher::activate(const TrayItemAddress& item,
                                                                 bool secondary) const {
    std::string error;
    GVariant* reply =
        m_impl->call(item, "org.kde.StatusNotifierItem", secondary ? "SecondaryActivate" : "Activate",
                     g_variant_new("(ii)", 0, 0), nullptr, error);
    if (reply == nullptr) return std::unexpected(error);
    g_variant_unref(reply);
    return {};
}

}  // namespace voxlane::test
