/*
 * Reads, writes and clears the clipboard text through GTK, and answers page commands by calling
 * the same three methods. Each method wraps its GTK work in a lambda; once initialize has stored
 * the app, m_main.call runs it on the main thread and hands back its result. Before that the
 * lambda runs directly on the caller's thread. The lambdas capture by reference, which holds
 * because the result is waited for.
 */
#include "framework/plugins/clipboard/clipboard_plugin.h"

#include <gtk/gtk.h>

#include "framework/app.h"

namespace voxlane::framework::plugins {

namespace {

// Null when there is no default display, which the callers turn into an error.
GtkClipboard* clipboard() {
    GdkDisplay* display = gdk_display_get_default();
    return display ? gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD) : nullptr;
}

}  // namespace

void ClipboardPlugin::initialize(App& app) {
    m_app = &app;
    m_main.remember();
}

std::expected<void, std::string> ClipboardPlugin::write_text(const std::string& text) {
    auto run = [&]() -> std::expected<void, std::string> {
        GtkClipboard* cb = clipboard();
        if (cb == nullptr) return std::unexpected("No clipboard");
        gtk_clipboard_set_text(cb, text.data(), gint(text.size()));
        return {};
    };
    return m_app ? m_main.call(*m_app, run) : run();
}

std::expected<std::optional<std::string>, std::string> ClipboardPlugin::read_text() {
    auto run = [&]() -> std::expected<std::optional<std::string>, std::string> {
        GtkClipboard* cb = clipboard();
        if (cb == nullptr) return std::unexpected("No clipboard");
        // Waits in a nested main loop for the owner's answer, so our own selection is served meanwhile.
        gchar* text = gtk_clipboard_wait_for_text(cb);
        // No text is a normal result, an empty optional, and differs from the error for a missing
        // clipboard.
        if (text == nullptr) return std::optional<std::string>();
        std::string out(text);
        // GTK hands over an allocated string, so it is copied first and then freed with g_free.
        g_free(text);
        return std::optional<std::string>(std::move(out));
    };
    return m_app ? m_main.call(*m_app, run) : run();
}

std::expected<void, std::string> ClipboardPlugin::clear() {
    auto run = [&]() -> std::expected<void, std::string> {
        GtkClipboard* cb = clipboard();
        if (cb == nullptr) return std::unexpected("No clipboard");
        // Taking the selection and then letting go leaves it without an owner, whoever held it before.
        gtk_clipboard_set_text(cb, "", 0);
        gtk_clipboard_clear(cb);
        return {};
    };
    return m_app ? m_main.call(*m_app, run) : run();
}

bool ClipboardPlugin::handle(App&, const Invocation& call, const Reply& reply) {
    if (call.command == "write_text") {
        if (!call.args.contains("text") || !call.args["text"].is_string()) {
            reply.err("The clipboard text is missing");
            return true;
        }
        auto done = write_text(call.args["text"].get<std::string>());
        done ? reply.ok(nullptr) : reply.err(done.error());
        return true;
    }
    if (call.command == "read_text") {
        auto text = read_text();
        // The outer value tells whether the read worked, the inner one whether there was text. A
        // page gets an error for either failure, while an empty string that was read is a success.
        if (!text)
            reply.err(text.error());
        else if (!*text)
            reply.err("The clipboard holds no text");
        else
            reply.ok(**text);
        return true;
    }
    if (call.command == "clear") {
        auto done = clear();
        done ? reply.ok(nullptr) : reply.err(done.error());
        return true;
    }
    return false;
}

std::unique_ptr<Plugin> make_clipboard_plugin() { return std::make_unique<ClipboardPlugin>(); }

}  // namespace voxlane::framework::plugins
