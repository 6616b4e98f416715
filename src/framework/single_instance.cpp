/*
 * Keeps one process per bus name running, by means of the D-Bus session bus. claim() connects,
 * exports an object with an Activate method and asks for the name; when another process has it,
 * claim() calls Activate there with its own command line. In the owner, on_method passes such
 * command lines to the handler, or stores them until on_activate() sets one. GLib delivers these
 * calls through the main context of the thread that called claim(), so that loop must run for
 * later starts to be answered. The exported object holds the address of Impl, which stays the same
 * when a SingleInstance is moved.
 */
#include "framework/single_instance.h"

#include <gio/gio.h>

#include <utility>

#include "framework/log.h"

namespace voxlane::framework {

namespace {

constexpr const char* k_object_path = "/com/voxlane/desktop/Instance";
constexpr const char* k_interface = "com.voxlane.desktop.Instance";
constexpr const char* k_introspection = R"(<node>
  <interface name="com.voxlane.desktop.Instance">
    <method name="Activate"><arg type="as" name="args" direction="in"/></method>
  </interface>
</node>)";
// The running instance answers from its main loop; a busy start-up may hold it for a while.
constexpr int k_activate_timeout_ms = 20000;
// org.freedesktop.DBus.RequestName: its flag and answers.
constexpr guint32 k_do_not_queue = 4;
constexpr guint32 k_primary_owner = 1;
constexpr guint32 k_already_owner = 4;

// Takes over the error and frees it; null is allowed and gives a general text.
std::string take_error(GError* error) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

// The result is a floating reference that the enclosing g_variant_new takes over, so the caller
// frees nothing. The explicit type lets an empty list become a valid empty array.
GVariant* args_variant(const std::vector<std::string>& args) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const auto& a : args) g_variant_builder_add(&builder, "s", a.c_str());
    return g_variant_builder_end(&builder);
}

}  // namespace

struct SingleInstance::Impl {
    // Alone from the start, so the early returns in claim() need to set just `problem`.
    Outcome outcome = Outcome::Alone;
    std::string problem;
    std::string name;
    GDBusConnection* connection = nullptr;
    guint object_id = 0;
    bool owns_name = false;
    Handler handler;
    // Command lines that came before a handler was set, in order of arrival.
    std::vector<std::vector<std::string>> waiting;

    // The order matters: giving up the name and removing the object both need the connection, so
    // its reference is dropped last.
    ~Impl() {
        release();
        if (object_id) g_dbus_connection_unregister_object(connection, object_id);
        if (connection) g_object_unref(connection);
    }

    void release() {
        if (!owns_name) return;
        // Cleared before the call, so an explicit release() followed by the destructor asks the
        // bus once. A failed call is ignored.
        owns_name = false;
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
            g_variant_new("(s)", name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply) g_variant_unref(reply);
    }

    static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        if (g_strcmp0(method, "Activate") != 0) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                       "Unknown method");
            return;
        }
        // The strings are copied out before the answer, because answering gives up the invocation,
        // and the parameters belong to it.
        std::vector<std::string> args;
        GVariantIter* iter = nullptr;
        g_variant_get(parameters, "(as)", &iter);
        const gchar* arg = nullptr;
        while (g_variant_iter_next(iter, "&s", &arg)) args.emplace_back(arg);
        g_variant_iter_free(iter);
        // Answered first: the other start ends at once, whatever the handler does.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        spdlog::info("[Init] Another start handed over its command line ({} arguments)", args.size());
        if (!impl->handler) {
            impl->waiting.push_back(std::move(args));
            return;
        }
        // An exception must not travel up through GLib's C frames, which called this function.
        try {
            impl->handler(std::move(args));
        } catch (const std::exception& e) {
            spdlog::error("[Init] Handling another start failed: {}", e.what());
        }
    }

    // Asks for the name; true when this process owns it now. A failed request leaves `problem` set.
    bool request_name() {
        // claim() tells a failed request from a taken name by whether `problem` is empty, so the
        // text of an earlier failed handover must not remain.
        problem.clear();
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", name.c_str(), k_do_not_queue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, &error);
        if (!reply) {
            problem = "Could not ask for the name " + name + ": " + take_error(error);
            return false;
        }
        guint32 answer = 0;
        g_variant_get(reply, "(u)", &answer);
        g_variant_unref(reply);
        // When another process has the name, the answer is neither of these: the result is false
        // and `problem` stays empty.
        owns_name = answer == k_primary_owner || answer == k_already_owner;
        return owns_name;
    }

    // Hands the command line to the name's owner; false when nobody took it.
    bool hand_over(const std::vector<std::string>& args) {
        GError* error = nullptr;
        // Blocks until the owner answers or the time-out passes. With auto-start off, a name
        // without an owner gives an error instead of making the bus launch a program.
        GVariant* reply = g_dbus_connection_call_sync(
            connection, name.c_str(), k_object_path, k_interface, "Activate",
            g_variant_new("(@as)", args_variant(args)), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, k_activate_timeout_ms, nullptr, &error);
        if (!reply) {
            problem = "The running Voxlane did not answer: " + take_error(error);
            return false;
        }
        g_variant_unref(reply);
        return true;
    }
};

SingleInstance::SingleInstance(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
SingleInstance::SingleInstance(SingleInstance&&) noexcept = default;
SingleInstance& SingleInstance::operator=(SingleInstance&&) noexcept = default;
SingleInstance::~SingleInstance() = default;

SingleInstance SingleInstance::claim(const std::string& bus_name, const std::vector<std::string>& args) {
    auto impl = std::make_unique<Impl>();
    impl->name = bus_name;
    GError* error = nullptr;
    // A private connection: the name goes with it, and no other user of the shared one can drop it.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (address)
        impl->connection = g_dbus_connection_new_for_address_sync(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
    g_free(address);
    if (!impl->connection) {
        impl->problem = "No session bus: " + take_error(error);
        return SingleInstance(std::move(impl));
    }
    // With this set, GIO would end the whole process when the bus connection closes.
    g_dbus_connection_set_exit_on_close(impl->connection, FALSE);

    // The object is in place before the name is owned, so no start finds the name without it.
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(k_introspection, nullptr);
    static const GDBusInterfaceVTable vtable{&Impl::on_method, nullptr, nullptr, {}};
    impl->object_id = g_dbus_connection_register_object(impl->connection, k_object_path, node->interfaces[0],
                                                        &vtable, impl.get(), nullptr, &error);
    g_dbus_node_info_unref(node);
    if (impl->object_id == 0) {
        impl->problem = "Could not serve other starts: " + take_error(error);
        return SingleInstance(std::move(impl));
    }

    // An owner that is ending gives the name up between the two tries.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (impl->request_name()) {
            impl->outcome = Outcome::First;
            return SingleInstance(std::move(impl));
        }
        if (!impl->problem.empty()) return SingleInstance(std::move(impl));  // no bus to ask: Alone
        if (impl->hand_over(args)) {
            impl->outcome = Outcome::HandedOver;
            return SingleInstance(std::move(impl));
        }
    }
    // Both handovers failed; `problem` holds the error of the second.
    impl->outcome = Outcome::Unanswered;
    return SingleInstance(std::move(impl));
}

SingleInstance::Outcome SingleInstance::outcome() const { return m_impl->outcome; }
const std::string& SingleInstance::problem() const { return m_impl->problem; }

void SingleInstance::on_activate(Handler handler) {
    // Set before the stored command lines are delivered, and the exchange empties the list, so
    // each is delivered once. An exception from the handler reaches the caller here, while
    // on_method logs it.
    m_impl->handler = std::move(handler);
    for (auto& args : std::exchange(m_impl->waiting, {})) m_impl->handler(std::move(args));
}

// Gives up just the name: the connection and the exported object last until this instance is
// destroyed.
void SingleInstance::release() { m_impl->release(); }

}  // namespace voxlane::framework
