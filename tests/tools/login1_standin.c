// login1-standin: owns org.freedesktop.login1 on the bus that DBUS_SYSTEM_BUS_ADDRESS names (a
// private bus standing in for the system bus) and plays the Manager's PrepareForSleep signal.
// Prints "ready" once it owns the name; then each line on standard input, "sleep" or "wake",
// emits PrepareForSleep(true) or (false) and prints "sent". Ends when standard input closes.
#include <gio/gio.h>
#include <stdio.h>
#include <string.h>

static GDBusConnection *bus;
static GMainLoop *loop;

static void on_acquired(GDBusConnection *connection, const gchar *name, gpointer data) {
    (void)name;
    (void)data;
    bus = connection;
    printf("ready\n");
    fflush(stdout);
}

static void on_lost(GDBusConnection *connection, const gchar *name, gpointer data) {
    (void)connection;
    (void)data;
    fprintf(stderr, "login1-standin: cannot own %s\n", name);
    g_main_loop_quit(loop);
}

static gboolean on_input(GIOChannel *channel, GIOCondition condition, gpointer data) {
    (void)condition;
    (void)data;
    gchar *line = NULL;
    if (g_io_channel_read_line(channel, &line, NULL, NULL, NULL) != G_IO_STATUS_NORMAL) {
        g_main_loop_quit(loop);
        return G_SOURCE_REMOVE;
    }
    g_strstrip(line);
    const gboolean sleeping = strcmp(line, "sleep") == 0;
    if (bus && (sleeping || strcmp(line, "wake") == 0)) {
        g_dbus_connection_emit_signal(bus, NULL, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                      "PrepareForSleep", g_variant_new("(b)", sleeping), NULL);
        g_dbus_connection_flush_sync(bus, NULL, NULL);
        printf("sent\n");
    } else {
        printf("unknown or early: %s\n", line);
    }
    fflush(stdout);
    g_free(line);
    return G_SOURCE_CONTINUE;
}

int main(void) {
    loop = g_main_loop_new(NULL, FALSE);
    guint owner = g_bus_own_name(G_BUS_TYPE_SYSTEM, "org.freedesktop.login1", G_BUS_NAME_OWNER_FLAGS_NONE, NULL,
                                 on_acquired, on_lost, NULL, NULL);
    GIOChannel *input = g_io_channel_unix_new(0);
    g_io_add_watch(input, G_IO_IN | G_IO_HUP, on_input, NULL);
    g_main_loop_run(loop);
    g_bus_unown_name(owner);
    g_io_channel_unref(input);
    return 0;
}
