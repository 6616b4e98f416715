// A bare WebKitGTK window loading an empty page: the baseline of the start-up measurement. Once the
// page has loaded and a frame has been drawn, prints the same line as the program does with
// --report-first-paint (framework/first_paint_report.h), then idles until it is killed.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/first_paint_report.h"

namespace {
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED) voxlane::framework::report_first_paint(view);
}
}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1350, 850);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><html><head></head><body></body></html>",
                              "about:blank");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
