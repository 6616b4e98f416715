// Wake notices from logind: PrepareForSleep(false) on the system bus follows every resume.
#include <gio/gio.h>

#include "platform/system_wake.h"

namespace voxlane::platform {

namespace {

constexpr const char* k_logind_name = "org.freedesktop.login1";
constexpr const char* k_logind_path = "/org/freedesktop/login1";
constexpr const char* k_manager_interface = "org.freedesktop.login1.Manager";

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using BusConnection = std::unique_ptr<GDBusConnection, ObjectUnref>;

class LogindWakeWatch final : public SystemWakeWatch {
  public:
    LogindWakeWatch(BusConnection connection, std::function<void()> on_wake)
        : m_connection(std::move(connection)), m_on_wake(std::move(on_wake)) {
        // The sender is the well-known name: the bus delivers only what logind's owner sends, so
        // no other process on the bus can fake a resume.
        m_subscription = g_dbus_connection_signal_subscribe(
            m_connection.get(), k_logind_name, k_manager_interface, "PrepareForSleep", k_logind_path, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &LogindWakeWatch::on_signal, this, nullptr);
    }

    ~LogindWakeWatch() override { g_dbus_connection_signal_unsubscribe(m_connection.get(), m_subscription); }

    LogindWakeWatch(const LogindWakeWatch&) = delete;
    LogindWakeWatch& operator=(const LogindWakeWatch&) = delete;

  private:
    static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer self) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
        gboolean going_to_sleep = TRUE;
        g_variant_get(parameters, "(b)", &going_to_sleep);
        if (going_to_sleep) return;
        try {
            static_cast<LogindWakeWatch*>(self)->m_on_wake();
        } catch (...) {
            // Nothing may unwind into GLib; a lost wake notice only delays the next token refresh.
        }
    }

    BusConnection m_connection;
    std::function<void()> m_on_wake;
    guint m_subscription = 0;
};

bool logind_present(GDBusConnection* connection) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", k_logind_name), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

}  // namespace

std::expected<std::unique_ptr<SystemWakeWatch>, std::string> watch_system_wake(
    std::function<void()> on_wake, const std::function<void(const std::string&)>& note) {
    GError* error = nullptr;
    BusConnection connection(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error));
    if (!connection) {
        std::string reason = error ? error->message : "unknown error";
        g_clear_error(&error);
        return std::unexpected(std::move(reason));
    }
    // Once the watch owns it, the connection must not end the process when the bus goes away.
    g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
    if (!logind_present(connection.get())) note("logind is not on the system bus");
    return std::make_unique<LogindWakeWatch>(std::move(connection), std::move(on_wake));
}

}  // namespace voxlane::platform
