/* paste-target: a window with one text entry for the test desktop.
 *
 *   paste-target [--text-file FILE] [--change-log FILE] TITLE...
 *
 * The title is the arguments joined by spaces. The window asks for the focus when it maps, prints
 * its X window id (decimal) on one line of standard output, and writes the entry's whole text to
 * FILE at start and after every change (replaced atomically, so a reader never sees half a text).
 * --change-log appends one line per change, "MONOTONIC_US LENGTH": CLOCK_MONOTONIC in microseconds
 * (the clock the benchmarks read in their key driver) and the text's length in bytes after it.
 * It holds nothing that depends on its own file name, so a copy can run under another name. */
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

static const char* text_file = NULL;
static FILE* change_log = NULL;

static void write_text(GtkEditable* entry, gpointer user_data) {
    // Read first: the stamp is the moment the entry changed, not the moment the file was written.
    const gint64 now_us = g_get_monotonic_time();
    const char* text = gtk_entry_get_text(GTK_ENTRY(entry));
    if (change_log && user_data) {
        fprintf(change_log, "%" G_GINT64_FORMAT " %zu\n", now_us, strlen(text));
        fflush(change_log);
    }
    if (!text_file) return;
    GError* error = NULL;
    if (!g_file_set_contents(text_file, text, -1, &error)) {
        fprintf(stderr, "paste-target: cannot write %s: %s\n", text_file, error->message);
        g_error_free(error);
    }
}

static gboolean on_map(GtkWidget* window, GdkEvent* event, gpointer entry) {
    (void)event;
    gtk_window_present_with_time(GTK_WINDOW(window), gdk_x11_get_server_time(gtk_widget_get_window(window)));
    gtk_widget_grab_focus(GTK_WIDGET(entry));
    printf("%lu\n", (unsigned long)GDK_WINDOW_XID(gtk_widget_get_window(window)));
    fflush(stdout);
    return FALSE;
}

int main(int argc, char** argv) {
    gdk_set_allowed_backends("x11");
    gtk_init(&argc, &argv);
    GString* title = g_string_new(NULL);
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--text-file") == 0 && i + 1 < argc) {
            text_file = argv[++i];
            continue;
        }
        if (strcmp(argv[i], "--change-log") == 0 && i + 1 < argc) {
            change_log = fopen(argv[++i], "a");
            if (!change_log) {
                fprintf(stderr, "paste-target: cannot open %s\n", argv[i]);
                return 2;
            }
            continue;
        }
        if (title->len > 0) g_string_append_c(title, ' ');
        g_string_append(title, argv[i]);
    }
    if (title->len == 0) g_string_append(title, "Paste Target");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title->str);
    gtk_window_set_default_size(GTK_WINDOW(window), 480, 80);
    GtkWidget* entry = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(window), entry);
    // A non-null user data marks a real change; the first write at start is no change.
    g_signal_connect(entry, "changed", G_CALLBACK(write_text), entry);
    g_signal_connect(window, "map-event", G_CALLBACK(on_map), entry);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    write_text(GTK_EDITABLE(entry), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    g_string_free(title, TRUE);
    return 0;
}
