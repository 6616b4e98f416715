#include "framework/gtk_desktop.h"

#include <fmt/format.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <spdlog/spdlog.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <utility>

#include "framework/asset_protocol.h"
#include "framework/bridge_script.h"
#include "framework/first_paint_report.h"
#include "framework/ipc_router.h"
#include "framework/json_input.h"
#include "framework/plugins/shell/shell_plugin.h"

namespace voxlane::framework {

namespace {

constexpr guint k_show_fallback_ms = 3000;
constexpr guint k_other_pages_fallback_ms = 2000;
constexpr const char* k_handler_name = "voxlane";
// The pages tell the platform from the user agent and the navigator's platform text. WebKitGTK's own
// agent varies with the release and, with site quirks, can claim to be a Mac; a fixed Linux one keeps
// the pages' platform sniffing stable. It must name neither "Mac" nor "Win".
constexpr const char* k_user_agent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15";

struct GObjectUnref {
    void operator()(gpointer p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

std::string random_token() {
    std::random_device rd;
    std::string out;
    for (int i = 0; i < 4; ++i) out += fmt::format("{:08x}", rd());
    return out;
}

std::string json_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The reply travels to the page as a JSON array: [true, value] or [false, "error text"]. A value's text
// is wrapped where it lies, not copied (a minute of audio read back is some 7 MB).
std::string reply_envelope(std::expected<std::string, std::string> result) {
    if (!result) return json_text(Json::array({false, result.error()}));
    std::string text = std::move(*result);
    text.insert(0, "[true,");
    text.push_back(']');
    return text;
}

// A string GVariant over the text itself (with the terminating NUL std::string keeps), which holds the
// text until WebKit is done with it.
GVariant* string_variant(std::shared_ptr<const std::string> text) {
    auto* keep = new std::shared_ptr<const std::string>(std::move(text));
    GBytes* bytes = g_bytes_new_with_free_func((*keep)->c_str(), (*keep)->size() + 1,
                                               [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); },
                                               keep);
    GVariant* variant = g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, bytes, FALSE);
    g_bytes_unref(bytes);
    return variant;
}

// The same rule as the shell plug-in's open: a link that passes only a scheme-prefix test ("https:x",
// "tel:/x") could reach a handler other than the browser or mail client.
bool is_outside_link(std::string_view uri) { return plugins::check_openable_link(uri).has_value(); }

void open_outside(const std::string& uri) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
        spdlog::warn("[Window] could not open link in the system browser: {}", error ? error->message : "");
        g_clear_error(&error);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Main-thread queue: tasks posted from any thread run on the GTK main loop in posting order.

class MainQueue {
  public:
    void push(std::function<void()> task) {
        std::lock_guard lock(m_mutex);
        if (m_stopped) return;
        m_tasks.push_back(std::move(task));
        if (!m_scheduled) {
            m_scheduled = true;
            g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, this, nullptr);
        }
    }
    // Runs the task at once when called on the main loop with nothing queued before it (a reply given
    // while the call is handled), saving a loop iteration; otherwise queues it, keeping the order.
    void run_or_push(std::function<void()> task) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopped) return;
            const bool in_order = m_tasks.empty() && !m_draining;
            if (!in_order || !g_main_context_is_owner(g_main_context_default())) {
                m_tasks.push_back(std::move(task));
                if (!m_scheduled) {
                    m_scheduled = true;
                    g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, this, nullptr);
                }
                return;
            }
        }
        task();
    }
    void stop() {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_tasks.clear();
    }

  private:
    static gboolean drain(gpointer data) {
        auto* self = static_cast<MainQueue*>(data);
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(self->m_mutex);
            batch.swap(self->m_tasks);
            self->m_scheduled = false;
            self->m_draining = true;
        }
        for (auto& task : batch) {
            try {
                task();
            } catch (const std::exception& e) {
                spdlog::error("[Main] task failed: {}", e.what());
            } catch (...) {
                spdlog::error("[Main] task failed with an unknown exception");
            }
        }
        std::lock_guard lock(self->m_mutex);
        self->m_draining = false;
        return G_SOURCE_REMOVE;
    }

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    bool m_scheduled = false;
    bool m_draining = false;
    bool m_stopped = false;
};

// ---------------------------------------------------------------------------------------------------
// One window with its webview.

class GtkAppWindow final : public Window {
  public:
    GtkAppWindow(GtkDesktop::Impl& desktop, WindowRecord record);
    ~GtkAppWindow() override;

    std::string label() const override { return m_record.label; }
    Size outer_size() const override {
        std::lock_guard lock(m_mutex);
        return m_snapshot.size;
    }
    Point outer_position() const override {
        std::lock_guard lock(m_mutex);
        return m_snapshot.position;
    }
    double scale_factor() const override {
        std::lock_guard lock(m_mutex);
        return m_snapshot.scale;
    }
    bool is_visible() const override {
        std::lock_guard lock(m_mutex);
        return m_snapshot.visible;
    }
    bool is_focused() const override {
        std::lock_guard lock(m_mutex);
        return m_snapshot.focused;
    }
    std::uint64_t native_handle() const override {
        std::lock_guard lock(m_mutex);
        return m_snapshot.xid;
    }
    void set_size(Size size) override;
    void set_position(Point position) override;
    void show() override;
    void hide() override;
    void set_focus() override;
    void set_shadow(bool enabled) override;

    // Main thread only from here on.
    // A related view shares the web process of `related` (and its context and data manager); the first
    // window has none and starts the process.
    void build(WebKitWebContext* context, WebKitWebView* related, bool automation,
               const std::string& window_icon_rgba);
    void load();
    void refresh_snapshot();
    void start_dragging();
    [[nodiscard]] bool alive() const { return m_window != nullptr; }
    [[nodiscard]] bool listens(const std::string& event) const { return m_listened.contains(event); }
    void add_listened(std::string event) { m_listened.insert(std::move(event)); }
    void remove_listened(const std::string& event) { m_listened.erase(event); }
    void deliver(std::string_view event, std::shared_ptr<const std::string> payload_json);
    // Delivers what was held for `event` once the new page listens for it.
    void deliver_held(const std::string& event);
    // The page said that what it draws may have changed.
    void shape_changed();
    [[nodiscard]] WebKitWebView* view() const { return m_view; }
    [[nodiscard]] const std::string& token() const { return m_token; }
    [[nodiscard]] const WindowRecord& record() const { return m_record; }

  private:
    struct Snapshot {
        Size size;
        Point position;
        double scale = 1.0;
        bool visible = false;
        bool focused = false;
        std::uint64_t xid = 0;
    };

    void on_main(std::function<void(GtkAppWindow&)> action);
    static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static void on_map_changed(GtkWidget*, gpointer self);
    // A window manager that moves a window's frame and resizes the window in one step may tell the
    // window only of the resize, in coordinates read before the frame moved. The frame's own moves are
    // therefore watched as well, so the position reported is where the window is on the screen.
    ::Window m_frame = 0;
    void watch_frame();
    static gboolean on_map_event(GtkWidget*, GdkEvent*, gpointer self);
    static GdkFilterReturn on_x_event(GdkXEvent* xevent, GdkEvent*, gpointer self);
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
    static void on_view_close(WebKitWebView*, gpointer self);
    static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
    void focus_changed(bool focused);

    // A transparent window on a screen without a compositor has no alpha: what the page leaves clear
    // would show black. There the window is shaped (X Shape, bounding and input) to what the page
    // draws, taken from snapshots of the view while the window is mapped, so only the drawn parts are
    // seen and clicks elsewhere reach the windows below. With a compositor nothing is shaped.
    [[nodiscard]] bool shapes_to_content() const;
    void update_shaping();
    void shape_soon();
    void take_shape();
    void apply_shape(cairo_region_t* region);
    static void on_composited_changed(GdkScreen*, gpointer self);
    static gboolean on_shape_tick(gpointer self);
    void shape_later(guint delay_ms);
    void shape_failed(const char* why);

    // The watch on the web process: a view whose process does not answer for a while (a deadlock in
    // the media stack, an endless script) would stay frozen for good, all windows with it, since they
    // share one process. Such a process is ended, and every view loads its page again.
    void watch_web_process();
    static gboolean on_watch_tick(gpointer self);
    static void on_responsive_changed(WebKitWebView*, GParamSpec*, gpointer self);

    GtkDesktop::Impl& m_desktop;
    bool m_first_load_finished = false;
    WindowRecord m_record;
    std::string m_token = random_token();
    GtkWidget* m_window = nullptr;  // owned by GTK (a toplevel); null once destroyed
    WebKitWebView* m_view = nullptr;
    std::set<std::string> m_listened;
    guint32 m_last_press_time = GDK_CURRENT_TIME;
    mutable std::mutex m_mutex;
    Snapshot m_snapshot;
    guint m_shape_timer = 0;
    guint m_shape_soon = 0;
    // A window that starts visible is shown when its page has loaded, or after k_show_fallback_ms at the
    // latest, and its view is not drawn before that: a view's first draw without content blocks this
    // thread until the web process's first frame, and that frame needs the page's files, which this
    // thread serves.
    guint m_show_timer = 0;
    bool m_show_pending = false;
    void show_at_start();
    // A show or hide asked for meanwhile decides instead.
    void cancel_start_show() {
        m_show_pending = false;
        if (m_show_timer) g_source_remove(std::exchange(m_show_timer, 0));
    }
    static gboolean on_show_fallback(gpointer self);
    bool m_shape_pending = false;  // a snapshot is on its way
    // Outlives nothing: a snapshot answered after this window is gone finds it expired.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
    bool m_shape_failed = false;   // snapshots fail here: the window stays unshaped
    cairo_region_t* m_shape = nullptr;  // the shape applied last; null: none
    int m_shape_failures = 0;           // snapshots failed in a row
    gint64 m_shape_taken_at = 0;        // monotonic µs of the last snapshot asked for

    guint m_watch_timer = 0;
    gint64 m_ping_sent_at = 0;          // monotonic µs of the unanswered ping; 0: none out
    gint64 m_unresponsive_since = 0;    // monotonic µs since WebKit finds the process unresponsive
    bool m_loading = false;             // between a load's start and its end
    // What the next page hears once it listens: event name -> payload.
    std::map<std::string, std::shared_ptr<const std::string>> m_held;
};

// ---------------------------------------------------------------------------------------------------

struct GtkDesktop::Impl {
    App& app;
    GtkDesktop& owner;
    Options options;
    MainQueue queue;
    GPtr<WebKitWebsiteDataManager> data_manager;
    GPtr<WebKitWebContext> context;
    std::vector<std::unique_ptr<GtkAppWindow>> windows;  // record order; never shrinks
    mutable std::mutex monitors_mutex;
    std::vector<Monitor> monitor_list;
    std::optional<Monitor> primary;
    std::atomic<int> exit_code{0};
    std::atomic<bool> running{false};
    // A hung web process is being ended by the watch: the views' termination says so.
    bool ending_hung_process = false;
    bool other_pages_loaded = false;
    gint64 started_us = g_get_monotonic_time();

    [[nodiscard]] long since_start_ms() const { return long((g_get_monotonic_time() - started_us) / 1000); }
    guint other_pages_timer = 0;
    void load_other_pages() {
        if (std::exchange(other_pages_loaded, true)) return;
        if (other_pages_timer) g_source_remove(std::exchange(other_pages_timer, 0));
        for (std::size_t i = 1; i < windows.size(); ++i)
            if (windows[i]->alive()) windows[i]->load();
    }
    void load_other_pages_soon() {
        if (!other_pages_loaded) queue.push([this] { load_other_pages(); });
    }
    // A first page that never calls (its code failed, say) holds the others back this long at most.
    static gboolean on_other_pages_fallback(gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        impl->other_pages_timer = 0;
        impl->load_other_pages();
        return G_SOURCE_REMOVE;
    }

    Impl(App& a, GtkDesktop& o, Options opts) : app(a), owner(o), options(std::move(opts)) {}

    GtkAppWindow* find(std::string_view label) const {
        for (auto& w : windows)
            if (w->record().label == label) return w.get();
        return nullptr;
    }

    bool owns_view(WebKitWebView* view) const {
        return std::any_of(windows.begin(), windows.end(), [&](auto& w) { return w->view() == view; });
    }

    void refresh_monitors();
    void serve_scheme(WebKitURISchemeRequest* request);
    void serve_local_asset(WebKitURISchemeRequest* request);
    bool builtin(GtkAppWindow& window, std::string_view group, const Invocation& call, const Reply& reply);
    void window_destroyed();

    static void on_scheme(WebKitURISchemeRequest* request, gpointer self) {
        static_cast<Impl*>(self)->serve_scheme(request);
    }
    static void on_asset_scheme(WebKitURISchemeRequest* request, gpointer self) {
        static_cast<Impl*>(self)->serve_local_asset(request);
    }
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
    static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);
    static void on_monitors_changed(GdkScreen*, gpointer self) {
        static_cast<Impl*>(self)->refresh_monitors();
    }
};

// ---------------------------------------------------------------------------------------------------
// GtkAppWindow

GtkAppWindow::GtkAppWindow(GtkDesktop::Impl& desktop, WindowRecord record)
    : m_desktop(desktop), m_record(std::move(record)) {}

GtkAppWindow::~GtkAppWindow() {
    if (m_watch_timer) g_source_remove(m_watch_timer);
    if (m_shape_timer) g_source_remove(m_shape_timer);
    if (m_show_timer) g_source_remove(m_show_timer);
    if (m_shape_soon) g_source_remove(m_shape_soon);
    if (m_record.transparent) g_signal_handlers_disconnect_by_data(gdk_screen_get_default(), this);
    if (m_shape) cairo_region_destroy(m_shape);
    gdk_window_remove_filter(nullptr, &GtkAppWindow::on_x_event, this);
}

void GtkAppWindow::on_main(std::function<void(GtkAppWindow&)> action) {
    m_desktop.queue.push([this, action = std::move(action)] {
        if (alive()) action(*this);
    });
}

void GtkAppWindow::set_size(Size size) {
    on_main([size](GtkAppWindow& w) {
        int scale = std::max(1, gtk_widget_get_scale_factor(w.m_window));
        int width = std::max(1, int(size.width) / scale), height = std::max(1, int(size.height) / scale);
        if (!w.m_record.resizable) {
            // A window the user may not resize keeps its size request fixed; code still resizes it.
            gtk_widget_set_size_request(w.m_window, width, height);
        }
        gtk_window_resize(GTK_WINDOW(w.m_window), width, height);
    });
}

void GtkAppWindow::set_position(Point position) {
    on_main([position](GtkAppWindow& w) {
        int scale = std::max(1, gtk_widget_get_scale_factor(w.m_window));
        gtk_window_move(GTK_WINDOW(w.m_window), position.x / scale, position.y / scale);
    });
}

void GtkAppWindow::show() {
    on_main([](GtkAppWindow& w) {
        w.cancel_start_show();
        gtk_widget_show(w.m_window);
    });
}

void GtkAppWindow::hide() {
    on_main([](GtkAppWindow& w) {
        w.cancel_start_show();
        gtk_widget_hide(w.m_window);
    });
}

void GtkAppWindow::set_focus() {
    on_main([](GtkAppWindow& w) {
        GdkWindow* gdk = gtk_widget_get_window(w.m_window);
        // The server time passes the window manager's focus-stealing check, GDK_CURRENT_TIME may not.
        guint32 time = gdk && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_get_server_time(gdk) : GDK_CURRENT_TIME;
        gtk_window_present_with_time(GTK_WINDOW(w.m_window), time);
    });
}

void GtkAppWindow::set_shadow(bool enabled) {
    // X11 window managers draw the frame and its shadow; an undecorated GTK window draws none, so there
    // is nothing to switch. Kept so the shell can call it on every platform.
    on_main([enabled](GtkAppWindow& w) { w.m_record.shadow = enabled; });
}

void GtkAppWindow::build(WebKitWebContext* context, WebKitWebView* related, bool automation,
                         const std::string& window_icon_rgba) {
    const auto& r = m_record;
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* win = GTK_WINDOW(m_window);
    gtk_window_set_title(win, r.title.c_str());
    gtk_window_set_default_size(win, int(r.width), int(r.height));
    if (r.min_width || r.min_height) {
        GdkGeometry geometry{};
        geometry.min_width = int(r.min_width.value_or(0));
        geometry.min_height = int(r.min_height.value_or(0));
        gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    if (!r.resizable) gtk_widget_set_size_request(m_window, int(r.width), int(r.height));
    gtk_window_set_resizable(win, r.resizable);
    gtk_window_set_decorated(win, r.decorations);
    gtk_window_set_keep_above(win, r.always_on_top);
    gtk_window_set_skip_taskbar_hint(win, r.skip_taskbar);
    gtk_window_set_skip_pager_hint(win, r.skip_taskbar);
    gtk_window_set_focus_on_map(win, r.focus);
    if (r.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
    if (window_icon_rgba.size() == 32 * 32 * 4) {
        auto* bytes = g_bytes_new(window_icon_rgba.data(), window_icon_rgba.size());
        GPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4));
        g_bytes_unref(bytes);
        gtk_window_set_icon(win, icon.get());
    }
    if (r.transparent) {
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(m_window))) {
            gtk_widget_set_visual(m_window, visual);
        }
        gtk_widget_set_app_paintable(m_window, TRUE);
    }

    // One content manager per view, so a message names the webview it came from.
    GPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    g_signal_connect(content.get(), "script-message-with-reply-received::voxlane",
                     G_CALLBACK(on_script_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), k_handler_name,
                                                                           nullptr);
    std::string origin_pattern = std::string(k_app_origin) + "/*";
    const gchar* allow[] = {origin_pattern.c_str(), nullptr};
    std::string source = bridge_script(r.label, m_token, r.transparent);
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    webkit_user_script_unref(script);

    GPtr<WebKitSettings> settings(webkit_settings_new());
#ifndef NDEBUG
    webkit_settings_set_enable_developer_extras(settings.get(), TRUE);
#else
    webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
#endif
    webkit_settings_set_enable_media_stream(settings.get(), TRUE);
    webkit_settings_set_enable_webaudio(settings.get(), TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
    webkit_settings_set_user_agent(settings.get(), k_user_agent);
    // The pages are light local documents: painting them without compositing layers starts as fast
    // and keeps the web process's graphics memory (layer tiles, GL buffers) out of an always-running
    // program.
    webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    // The overlay plays its feedback sounds without ever being clicked, so no window may hold sound
    // back until a gesture (WebKit's default policy allows autoplay only without sound).
    GPtr<WebKitWebsitePolicies> policies(
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));

    // Each view keeps its own content manager and settings even when related: only the process is shared.
    m_view = related ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                    "user-content-manager", content.get(), "settings",
                                                    settings.get(), "website-policies", policies.get(),
                                                    "is-controlled-by-automation",
                                                    automation ? TRUE : FALSE, nullptr))
                     : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                    "user-content-manager", content.get(), "settings",
                                                    settings.get(), "website-policies", policies.get(),
                                                    "is-controlled-by-automation",
                                                    automation ? TRUE : FALSE, nullptr));
    if (r.transparent) {
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(m_view, &clear);
    }
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(m_view, "permission-request", G_CALLBACK(on_permission), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    g_signal_connect(m_view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed), this);
    g_signal_connect(m_view, "create", G_CALLBACK(on_create), this);
    g_signal_connect(m_view, "close", G_CALLBACK(on_view_close), this);
    g_signal_connect(m_view, "button-press-event", G_CALLBACK(on_button_press), this);
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    gtk_widget_show(GTK_WIDGET(m_view));

    g_signal_connect(m_window, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(m_window, "focus-in-event", G_CALLBACK(on_focus_in), this);
    g_signal_connect(m_window, "focus-out-event", G_CALLBACK(on_focus_out), this);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(m_window, "map", G_CALLBACK(on_map_changed), this);
    g_signal_connect(m_window, "unmap", G_CALLBACK(on_map_changed), this);
    g_signal_connect(m_window, "map-event", G_CALLBACK(on_map_event), this);
    gdk_window_add_filter(nullptr, &GtkAppWindow::on_x_event, this);
    if (r.transparent)
        g_signal_connect(gtk_widget_get_screen(m_window), "composited-changed", G_CALLBACK(on_composited_changed),
                         this);

    // Realised at once so a hidden window has its X11 window id and properties before it is shown.
    gtk_widget_realize(m_window);
    update_shaping();
    watch_web_process();
    if (r.visible) {
        m_show_pending = true;
        m_show_timer = g_timeout_add(k_show_fallback_ms, &GtkAppWindow::on_show_fallback, this);
    }
    refresh_snapshot();
}

void GtkAppWindow::show_at_start() {
    if (!m_show_pending || !m_window) return;
    cancel_start_show();
    gtk_widget_show(m_window);
    if (m_record.focus) gtk_window_present(GTK_WINDOW(m_window));
    refresh_snapshot();
}

gboolean GtkAppWindow::on_show_fallback(gpointer self) {
    auto* w = static_cast<GtkAppWindow*>(self);
    w->m_show_timer = 0;
    spdlog::warn("[Window] the page of {} has not loaded in {} ms; showing the window", w->m_record.label,
                 k_show_fallback_ms);
    w->show_at_start();
    return G_SOURCE_REMOVE;
}

void GtkAppWindow::load() {
    std::string url = m_record.url;
    while (!url.empty() && url.front() == '/') url.erase(0, 1);
    webkit_web_view_load_uri(m_view, (std::string(k_app_origin) + "/" + url).c_str());
}

void GtkAppWindow::refresh_snapshot() {
    if (!m_window) return;
    Snapshot s;
    GdkWindow* gdk = gtk_widget_get_window(m_window);
    int scale = std::max(1, gtk_widget_get_scale_factor(m_window));
    s.scale = scale;
    s.visible = gtk_widget_get_visible(m_window);
    s.focused = gtk_window_is_active(GTK_WINDOW(m_window));
    if (gdk) {
        if (GDK_IS_X11_WINDOW(gdk)) s.xid = gdk_x11_window_get_xid(gdk);
        GdkRectangle frame{};
        gdk_window_get_frame_extents(gdk, &frame);
        if (frame.width <= 1 || frame.height <= 1) {
            int w = 0, h = 0;
            gtk_window_get_size(GTK_WINDOW(m_window), &w, &h);
            frame.width = w;
            frame.height = h;
        }
        s.size = {std::uint32_t(std::max(0, frame.width * scale)),
                  std::uint32_t(std::max(0, frame.height * scale))};
        s.position = {frame.x * scale, frame.y * scale};
    } else {
        int w = 0, h = 0;
        gtk_window_get_size(GTK_WINDOW(m_window), &w, &h);
        s.size = {std::uint32_t(w * scale), std::uint32_t(h * scale)};
    }
    std::lock_guard lock(m_mutex);
    m_snapshot = s;
}

void GtkAppWindow::start_dragging() {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(m_window));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(m_window), 1, x, y, m_last_press_time);
}

void GtkAppWindow::deliver(std::string_view event, std::shared_ptr<const std::string> payload_json) {
    if (!m_view || !listens(std::string(event))) return;
    // What the page draws may change with the event: follow it at once rather than at the next tick.
    if (m_shape_timer) shape_later(30);
    // The payload travels as a string argument and is parsed by the bridge: no script is built from it.
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    std::string name(event);
    g_variant_dict_insert_value(&args, "e", g_variant_new_string(name.c_str()));
    g_variant_dict_insert_value(&args, "p", string_variant(std::move(payload_json)));
    webkit_web_view_call_async_javascript_function(
        m_view, "const ipc = window.__VOXLANE_IPC__; if (ipc) ipc.dispatch(e, p); return null;", -1,
        g_variant_dict_end(&args), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                                    result, &error);
            if (value) g_object_unref(value);
            if (error) {
                spdlog::debug("[Events] delivery failed: {}", error->message);
                g_error_free(error);
            }
        },
        nullptr);
}

gboolean GtkAppWindow::on_configure(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<GtkAppWindow*>(self)->refresh_snapshot();
    return FALSE;
}

void GtkAppWindow::focus_changed(bool focused) {
    refresh_snapshot();
    {
        std::lock_guard lock(m_mutex);
        m_snapshot.focused = focused;
    }
    (void)m_desktop.app.dispatch_window_event(m_record.label, {WindowEvent::Kind::Focused, focused});
    static const auto k_null = std::make_shared<const std::string>("null");
    deliver(focused ? "window:focus" : "window:blur", k_null);
}

gboolean GtkAppWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<GtkAppWindow*>(self)->focus_changed(true);
    return FALSE;
}

gboolean GtkAppWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<GtkAppWindow*>(self)->focus_changed(false);
    return FALSE;
}

gboolean GtkAppWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* w = static_cast<GtkAppWindow*>(self);
    bool prevent =
        w->m_desktop.app.dispatch_window_event(w->m_record.label, {WindowEvent::Kind::CloseRequested});
    return prevent ? TRUE : FALSE;
}

void GtkAppWindow::on_destroy(GtkWidget*, gpointer self) {
    auto* w = static_cast<GtkAppWindow*>(self);
    w->m_window = nullptr;
    w->m_view = nullptr;
    {
        std::lock_guard lock(w->m_mutex);
        w->m_snapshot.visible = false;
        w->m_snapshot.focused = false;
    }
    w->m_desktop.window_destroyed();
}

gboolean GtkAppWindow::on_map_event(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<GtkAppWindow*>(self)->watch_frame();
    return FALSE;
}

void GtkAppWindow::watch_frame() {
    GdkWindow* gdk = m_window ? gtk_widget_get_window(m_window) : nullptr;
    if (gdk && GDK_IS_X11_WINDOW(gdk)) {
        // The frame is the window's ancestor just below the root; without a window manager there is none.
        GdkDisplay* display = gdk_window_get_display(gdk);
        Display* dpy = GDK_DISPLAY_XDISPLAY(display);
        ::Window own = gdk_x11_window_get_xid(gdk), frame = own, root = 0, parent = 0;
        gdk_x11_display_error_trap_push(display);
        for (;;) {
            ::Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(dpy, frame, &root, &parent, &children, &count)) break;
            if (children) XFree(children);
            if (!parent || parent == root) break;
            frame = parent;
        }
        if (frame != own && frame != m_frame) {
            XSelectInput(dpy, frame, StructureNotifyMask);
            m_frame = frame;
        }
        gdk_x11_display_error_trap_pop_ignored(display);
    }
    refresh_snapshot();
}

GdkFilterReturn GtkAppWindow::on_x_event(GdkXEvent* xevent, GdkEvent*, gpointer self) {
    auto* w = static_cast<GtkAppWindow*>(self);
    const auto* e = static_cast<const XEvent*>(xevent);
    if (w->m_frame && e->type == ConfigureNotify && e->xconfigure.window == w->m_frame) w->refresh_snapshot();
    if (w->m_frame && e->type == DestroyNotify && e->xdestroywindow.window == w->m_frame) w->m_frame = 0;
    return GDK_FILTER_CONTINUE;
}

void GtkAppWindow::on_map_changed(GtkWidget*, gpointer self) {
    auto* w = static_cast<GtkAppWindow*>(self);
    w->refresh_snapshot();
    w->update_shaping();
}

bool GtkAppWindow::shapes_to_content() const {
    return m_window && m_view && m_record.transparent && !m_shape_failed &&
           !gdk_screen_is_composited(gtk_widget_get_screen(m_window));
}

// The page says when what it draws may have changed (see bridge_script); the tick is only a slow
// fallback for a change it could not see.
constexpr guint k_shape_interval_ms = 1000;
// Snapshots at most this often, however often the page changes (a level meter changes every frame).
constexpr gint64 k_shape_min_gap_us = 50'000;
// A failed snapshot (a web process that is ending or starting again, a view not yet drawn) is tried
// again after 100, 200, 400 ... ms; only this many failures in a row leave the window unshaped.
constexpr int k_shape_attempts = 6;
constexpr guint k_shape_retry_first_ms = 100;

void GtkAppWindow::update_shaping() {
    if (!m_window) return;
    const bool mapped = gtk_widget_get_mapped(m_window);
    if (!shapes_to_content()) {
        if (m_shape_timer) g_source_remove(std::exchange(m_shape_timer, 0));
        if (m_shape) apply_shape(nullptr);
        return;
    }
    if (!m_shape || !mapped) {
        // Nothing of the page is known yet (or what was known is stale once the window is hidden): show
        // nothing rather than a black box until the first snapshot arrives.
        cairo_region_t* empty = cairo_region_create();
        apply_shape(empty);
        cairo_region_destroy(empty);
    }
    if (mapped) {
        if (!m_shape_timer) m_shape_timer = g_timeout_add(k_shape_interval_ms, &GtkAppWindow::on_shape_tick, this);
        take_shape();
    } else if (m_shape_timer) {
        g_source_remove(std::exchange(m_shape_timer, 0));
    }
}

void GtkAppWindow::shape_soon() {
    if (m_window && gtk_widget_get_mapped(m_window) && shapes_to_content()) take_shape();
}

void GtkAppWindow::shape_later(guint delay_ms) {
    if (m_shape_soon) return;
    m_shape_soon = g_timeout_add_once(
        delay_ms,
        [](gpointer self) {
            auto* w = static_cast<GtkAppWindow*>(self);
            w->m_shape_soon = 0;
            w->shape_soon();
        },
        this);
}

void GtkAppWindow::shape_changed() {
    if (!m_shape_timer) return;  // not shaping now: the next map takes a snapshot anyway
    const gint64 since = g_get_monotonic_time() - m_shape_taken_at;
    shape_later(since >= k_shape_min_gap_us ? 0 : guint((k_shape_min_gap_us - since) / 1000));
}

void GtkAppWindow::shape_failed(const char* why) {
    ++m_shape_failures;
    if (m_shape_failures < k_shape_attempts) {
        // The shape applied last stays meanwhile: the page has most likely not moved.
        spdlog::debug("[Window] snapshot {} of the {} window failed ({}); trying again", m_shape_failures,
                      m_record.label, why);
        if (m_shape_soon) g_source_remove(std::exchange(m_shape_soon, 0));
        shape_later(k_shape_retry_first_ms << (m_shape_failures - 1));
        return;
    }
    // A window that cannot be read is shown whole, black corners and all, rather than not at all.
    spdlog::warn("[Window] the {} window cannot follow its page's shape: {}", m_record.label, why);
    m_shape_failed = true;
    update_shaping();
}

gboolean GtkAppWindow::on_shape_tick(gpointer self) {
    auto* w = static_cast<GtkAppWindow*>(self);
    if (!w->shapes_to_content() || !gtk_widget_get_mapped(w->m_window)) {
        w->m_shape_timer = 0;
        w->update_shaping();
        return G_SOURCE_REMOVE;
    }
    w->take_shape();
    return G_SOURCE_CONTINUE;
}

void GtkAppWindow::take_shape() {
    if (m_shape_pending) return;
    m_shape_pending = true;
    m_shape_taken_at = g_get_monotonic_time();
    struct Request {
        GtkAppWindow* window;
        std::weak_ptr<int> lifetime;
    };
    auto request = std::make_unique<Request>(Request{this, m_lifetime});
    webkit_web_view_get_snapshot(
        m_view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<Request> request(static_cast<Request*>(data));
            GError* error = nullptr;
            cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
            auto* w = request->lifetime.expired() ? nullptr : request->window;
            if (w) w->m_shape_pending = false;
            if (!w || !w->shapes_to_content()) {
                if (surface) cairo_surface_destroy(surface);
                if (error) g_error_free(error);
                return;
            }
            if (surface == nullptr) {
                const std::string why = error ? error->message : "no snapshot";
                if (error) g_error_free(error);
                w->shape_failed(why.c_str());
                return;
            }
            w->m_shape_failures = 0;
            // The pixels the page covers, in the view's coordinates, which are the window's: the view
            // fills it.
            cairo_region_t* region = gdk_cairo_region_create_from_surface(surface);
            cairo_surface_destroy(surface);
            w->apply_shape(region);
            cairo_region_destroy(region);
        },
        request.release());
}

void GtkAppWindow::apply_shape(cairo_region_t* region) {
    if (!m_window) return;
    if (region && m_shape && cairo_region_equal(region, m_shape)) return;
    if (m_shape) cairo_region_destroy(std::exchange(m_shape, nullptr));
    if (region) m_shape = cairo_region_copy(region);
    gtk_widget_shape_combine_region(m_window, region);
    gtk_widget_input_shape_combine_region(m_window, region);
}

void GtkAppWindow::on_composited_changed(GdkScreen*, gpointer self) {
    auto* w = static_cast<GtkAppWindow*>(self);
    w->m_shape_failed = false;
    w->m_shape_failures = 0;
    w->update_shaping();
}

gboolean GtkAppWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
    static_cast<GtkAppWindow*>(self)->m_last_press_time = event->time;
    return FALSE;
}

gboolean GtkAppWindow::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                         WebKitScriptMessageReply* reply, gpointer self) {
    auto* w = static_cast<GtkAppWindow*>(self);
    try {
        // Read in place: a call carrying a minute of audio is some 7 MB of text.
        std::unique_ptr<gchar, decltype(&g_free)> raw(jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr,
                                                      &g_free);
        const std::string_view text = raw ? std::string_view(raw.get()) : std::string_view("null");
        auto parsed = parse_call_message(text);
        Json message = parsed ? std::move(*parsed) : Json();
        std::string command;
        std::string token;
        if (message.is_object()) {
            if (auto it = message.find("c"); it != message.end() && it->is_string()) command = *it;
            if (auto it = message.find("t"); it != message.end() && it->is_string()) token = *it;
        } else if (!parsed) {
            if (auto head = read_call_head(text)) {
                command = std::move(head->command);
                token = std::move(head->token);
            }
        }
        auto answer_now = [&](const std::string& error) {
            auto envelope = reply_envelope(std::unexpected(error));
            GPtr<JSCValue> out(jsc_value_new_string(jsc_value_get_context(value), envelope.c_str()));
            webkit_script_message_reply_return_value(reply, out.get());
        };
        const char* uri = w->m_view ? webkit_web_view_get_uri(w->m_view) : nullptr;
        bool own = w->m_view && w->m_desktop.owns_view(w->m_view);
        if (!is_trusted_sender(own, !token.empty() && token == w->m_token, uri ? uri : "")) {
            spdlog::warn("[IPC] refused a call from outside our own pages");
            answer_now(not_allowed_text(command));
            return TRUE;
        }
        if (!parsed) {
            // Our own page sent something we cannot read (arguments nested too deep, say): a fault
            // of the page, not an attack, and the page learns which call failed.
            spdlog::warn("[IPC] malformed call {} refused: {}", command, parsed.error());
            answer_now(malformed_call_text(command, parsed.error()));
            return TRUE;
        }

        if (command == k_shape_notice) {
            w->shape_changed();
            GPtr<JSCValue> out(jsc_value_new_string(jsc_value_get_context(value),
                                                    reply_envelope(std::string("null")).c_str()));
            webkit_script_message_reply_return_value(reply, out.get());
            return TRUE;
        }

        // The first window's page calls once its code runs: the other pages can load now without
        // competing with it for the shared web process.
        if (w->m_first_load_finished) w->m_desktop.load_other_pages_soon();

        Invocation call;
        call.window = w->m_record.label;
        call.command = command;
        // Moved, not copied: the arguments are the page's document and may be large.
        if (auto it = message.find("a"); it != message.end()) call.args = std::move(*it);
        if (auto it = message.find("b"); it != message.end() && it->is_boolean()) call.bytes_payload = *it;

        webkit_script_message_reply_ref(reply);
        g_object_ref(jsc_value_get_context(value));
        JSCContext* js = jsc_value_get_context(value);
        MainQueue& queue = w->m_desktop.queue;
        // Replies travel as JSON text, so the key order a command writes reaches the page unchanged.
        Reply answer(nullptr, [reply, js, &queue](std::expected<std::string, std::string> result) {
            // Replies may come from any thread; WebKit objects are touched on the main thread only.
            auto text = std::make_shared<std::string>(reply_envelope(std::move(result)));
            queue.run_or_push([reply, js, text] {
                GPtr<JSCValue> out(jsc_value_new_string(js, text->c_str()));
                webkit_script_message_reply_return_value(reply, out.get());
                webkit_script_message_reply_unref(reply);
                g_object_unref(js);
            });
        });
        CallRoute route{w->m_desktop.app, &w->m_desktop.options.handler,
                        [w](std::string_view group, const Invocation& c, const Reply& r) {
                            return w->m_desktop.builtin(*w, group, c, r);
                        }};
        route_call(route, std::move(call), answer);
    } catch (const std::exception& e) {
        spdlog::error("[IPC] message handling failed: {}", e.what());
    }
    return TRUE;
}

gboolean GtkAppWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) {
            WebKitURIRequest* request = webkit_response_policy_decision_get_request(response_decision);
            const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
            if (!uri || !is_app_origin_uri(uri)) {
                spdlog::warn("[Window] blocked a page load away from the app origin");
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
        }
        return FALSE;
    }
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    std::string uri =
        request && webkit_uri_request_get_uri(request) ? webkit_uri_request_get_uri(request) : "";
    if (is_app_origin_uri(uri)) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    bool clicked =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    if (is_outside_link(uri) && (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || clicked ||
                                 !std::string_view(uri).starts_with("http"))) {
        // Links the user follows leave the program for the system browser (mail and phone links too).
        open_outside(uri);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // Sub-frames may load what the page's policy admits; a main-frame load away from the app origin is
    // stopped when its response arrives (above), where WebKit tells the main frame apart.
    webkit_policy_decision_use(decision);
    return TRUE;
}

gboolean GtkAppWindow::on_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
    const char* uri = webkit_web_view_get_uri(view);
    bool own_page = uri && is_app_origin_uri(uri);
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        bool microphone_only = webkit_user_media_permission_is_for_audio_device(media) &&
                               !webkit_user_media_permission_is_for_video_device(media) &&
                               !webkit_user_media_permission_is_for_display_device(media);
        if (own_page && microphone_only) {
            webkit_permission_request_allow(request);
            return TRUE;
        }
    } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request) && own_page) {
        // Device names for the microphone list.
        webkit_permission_request_allow(request);
        return TRUE;
    }
    webkit_permission_request_deny(request);
    return TRUE;
}

void GtkAppWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto* w = static_cast<GtkAppWindow*>(self);
    w->m_loading = event != WEBKIT_LOAD_FINISHED;
    if (event == WEBKIT_LOAD_FINISHED) w->show_at_start();
    if (event == WEBKIT_LOAD_FINISHED && w == w->m_desktop.windows.front().get() &&
        !std::exchange(w->m_first_load_finished, true)) {
        // The first record's window (main) is the one the user sees first; the other pages share its
        // web process and load once its code runs (its first call), so they compete with neither its
        // first paint nor its start.
        spdlog::debug("[Init] main page loaded {} ms after the web context was made", w->m_desktop.since_start_ms());
        if (w->m_desktop.options.report_first_paint) report_first_paint(view);
        w->m_desktop.other_pages_timer =
            g_timeout_add(k_other_pages_fallback_ms, &GtkDesktop::Impl::on_other_pages_fallback, &w->m_desktop);
    }
    if (event != WEBKIT_LOAD_COMMITTED) return;
    // A new document starts without listeners; the old page's registrations die with it.
    w->m_listened.clear();
    // A new page deserves new snapshots, whatever the old one's did.
    w->m_shape_failures = 0;
    // Loads without a response (about:blank, data:) pass the response check; a main frame that ends
    // up on such a page goes back to the window's own page.
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri || !is_app_origin_uri(uri)) {
        spdlog::warn("[Window] the page of {} left the app origin; loading its own page again",
                     w->m_record.label);
        w->m_desktop.queue.push([w] {
            if (w->alive()) w->load();
        });
    }
}

void GtkAppWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                             gpointer self) {
    auto* w = static_cast<GtkAppWindow*>(self);
    const bool hung = w->m_desktop.ending_hung_process;
    const char* why = hung                                                 ? "stopped answering"
                      : reason == WEBKIT_WEB_PROCESS_CRASHED               ? "crashed"
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                                                                           : "was ended";
    const char* key = hung                                                 ? "unresponsive"
                      : reason == WEBKIT_WEB_PROCESS_CRASHED               ? "crashed"
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory"
                                                                           : "ended";
    // Every window's page lives in the same process: each view hears this and loads its own page again.
    spdlog::error("[Window] the web process of {} {}; loading its page again", w->m_record.label, why);
    w->m_ping_sent_at = 0;
    w->m_unresponsive_since = 0;
    // The page that comes next tells the user why it started afresh.
    w->m_held["window:page-reloaded"] =
        std::make_shared<const std::string>(Json{{"reason", key}}.dump());
    w->m_desktop.queue.push([w] {
        w->m_desktop.ending_hung_process = false;
        if (w->alive()) w->load();
    });
}

void GtkAppWindow::deliver_held(const std::string& event) {
    auto held = m_held.find(event);
    if (held == m_held.end()) return;
    auto payload = held->second;
    m_held.erase(held);
    deliver(event, std::move(payload));
}

// A process that answers nothing for this long is taken for hung: generous, since a busy machine can
// hold a page's long script for seconds. A page that is loading (its process may be starting) gets
// longer still.
constexpr gint64 k_answer_bound_us = 20'000'000;
constexpr gint64 k_load_answer_bound_us = 60'000'000;
constexpr guint k_watch_interval_s = 2;

void GtkAppWindow::watch_web_process() {
    if (!m_watch_timer) m_watch_timer = g_timeout_add_seconds(k_watch_interval_s, &GtkAppWindow::on_watch_tick, this);
}

void GtkAppWindow::on_responsive_changed(WebKitWebView* view, GParamSpec*, gpointer self) {
    auto* w = static_cast<GtkAppWindow*>(self);
    const bool responsive = webkit_web_view_get_is_web_process_responsive(view);
    if (responsive) {
        w->m_unresponsive_since = 0;
    } else if (!w->m_unresponsive_since) {
        spdlog::warn("[Window] the web process of {} is not responding", w->m_record.label);
        w->m_unresponsive_since = g_get_monotonic_time();
    }
}

gboolean GtkAppWindow::on_watch_tick(gpointer self) {
    auto* w = static_cast<GtkAppWindow*>(self);
    if (!w->m_view) {
        w->m_watch_timer = 0;
        return G_SOURCE_REMOVE;
    }
    const gint64 now = g_get_monotonic_time();
    const gint64 bound = w->m_loading ? k_load_answer_bound_us : k_answer_bound_us;
    const gint64 since = std::max(w->m_ping_sent_at ? now - w->m_ping_sent_at : 0,
                                  w->m_unresponsive_since ? now - w->m_unresponsive_since : 0);
    if (since >= bound) {
        spdlog::error("[Window] the web process of {} has not answered for {} s; ending it", w->m_record.label,
                      since / 1'000'000);
        w->m_ping_sent_at = 0;
        w->m_unresponsive_since = 0;
        w->m_desktop.ending_hung_process = true;
        webkit_web_view_terminate_web_process(w->m_view);
        return G_SOURCE_CONTINUE;
    }
    if (w->m_ping_sent_at) return G_SOURCE_CONTINUE;
    // The smallest script there is: its answer needs the process's main thread, which a hang holds.
    w->m_ping_sent_at = now;
    struct Ping {
        GtkAppWindow* window;
        std::weak_ptr<int> lifetime;
        gint64 sent_at;
    };
    webkit_web_view_evaluate_javascript(
        w->m_view, "0", -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<Ping> ping(static_cast<Ping*>(data));
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr))
                g_object_unref(value);
            // Answered, or failed (a page going, a process ending): either way the process spoke.
            if (!ping->lifetime.expired() && ping->window->m_ping_sent_at == ping->sent_at)
                ping->window->m_ping_sent_at = 0;
        },
        new Ping{w, w->m_lifetime, now});
    return G_SOURCE_CONTINUE;
}

GtkWidget* GtkAppWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
    // Pages never open windows of their own; outside links go to the system browser.
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri && is_outside_link(uri)) open_outside(uri);
    return nullptr;
}

void GtkAppWindow::on_view_close(WebKitWebView*, gpointer self) {
    auto* w = static_cast<GtkAppWindow*>(self);
    // WebKitWebDriver closes the browsing context when its session ends: the program ends with it.
    if (w->m_desktop.options.automation) w->m_desktop.owner.exit(0);
}

// ---------------------------------------------------------------------------------------------------
// GtkDesktop::Impl

void GtkDesktop::Impl::refresh_monitors() {
    GdkDisplay* display = gdk_display_get_default();
    std::vector<Monitor> list;
    std::optional<Monitor> first_primary;
    if (display) {
        GdkMonitor* primary_monitor = gdk_display_get_primary_monitor(display);
        int n = gdk_display_get_n_monitors(display);
        for (int i = 0; i < n; ++i) {
            GdkMonitor* m = gdk_display_get_monitor(display, i);
            GdkRectangle geometry{}, work{};
            gdk_monitor_get_geometry(m, &geometry);
            gdk_monitor_get_workarea(m, &work);
            int scale = std::max(1, gdk_monitor_get_scale_factor(m));
            Monitor mon;
            const char* model = gdk_monitor_get_model(m);
            mon.name = model ? model : fmt::format("monitor-{}", i);
            mon.scale_factor = scale;
            mon.bounds = {{geometry.x * scale, geometry.y * scale},
                          {std::uint32_t(geometry.width * scale), std::uint32_t(geometry.height * scale)}};
            mon.work_area = {{work.x * scale, work.y * scale},
                             {std::uint32_t(work.width * scale), std::uint32_t(work.height * scale)}};
            if (m == primary_monitor) first_primary = mon;
            list.push_back(std::move(mon));
        }
    }
    // Without a RandR primary (a bare X server), the first monitor stands in.
    if (!first_primary && !list.empty()) first_primary = list.front();
    std::lock_guard lock(monitors_mutex);
    monitor_list = std::move(list);
    primary = std::move(first_primary);
}

namespace {

void finish_with_body(WebKitURISchemeRequest* request, int status, const char* reason, const std::string& mime_type,
                      std::string body_text, const std::vector<std::pair<std::string, std::string>>& extra_headers) {
    auto body = std::make_unique<std::string>(std::move(body_text));
    gsize size = body->size();
    const char* data = body->data();
    GBytes* bytes = g_bytes_new_with_free_func(
        data, size, [](gpointer p) { delete static_cast<std::string*>(p); }, body.release());
    GPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    GPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), gint64(size)));
    webkit_uri_scheme_response_set_status(response.get(), guint(status), reason);
    webkit_uri_scheme_response_set_content_type(response.get(), mime_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", mime_type.c_str());
    for (const auto& [name, value] : extra_headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void GtkDesktop::Impl::serve_scheme(WebKitURISchemeRequest* request) {
    auto fail = [&](const char* why) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why);
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    };
    const char* uri_text = webkit_uri_scheme_request_get_uri(request);
    GUri* uri = uri_text ? g_uri_parse(uri_text, G_URI_FLAGS_ENCODED, nullptr) : nullptr;
    if (!uri) return fail("Invalid address");
    std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
    std::string path = g_uri_get_path(uri) ? g_uri_get_path(uri) : "";
    if (const char* query = g_uri_get_query(uri)) path += std::string("?") + query;
    bool port_given = g_uri_get_port(uri) != -1;
    g_uri_unref(uri);
    const auto& assets = app.context().assets;
    if (host != "localhost" || port_given || !assets) return fail("Not found");
    if (path.empty()) path = "/";
    auto asset = assets->get(path);
    if (!asset) return fail("Not found");

    finish_with_body(request, 200, "OK", asset->mime_type, std::move(asset->body), asset->headers);
}

void GtkDesktop::Impl::serve_local_asset(WebKitURISchemeRequest* request) {
    std::optional<std::string> body;
    const char* uri_text = webkit_uri_scheme_request_get_uri(request);
    if (GUri* uri = uri_text ? g_uri_parse(uri_text, G_URI_FLAGS_ENCODED, nullptr) : nullptr) {
        const bool ours = g_uri_get_host(uri) && std::string_view(g_uri_get_host(uri)) == "localhost" &&
                          g_uri_get_port(uri) == -1;
        if (ours && g_uri_get_path(uri))
            body = read_asset_file(g_uri_get_path(uri), app.context().local_asset_folder);
        g_uri_unref(uri);
    }
    if (!body) return finish_with_body(request, 404, "Not Found", "text/plain", std::string(), {});
    finish_with_body(request, 200, "OK", "image/png", std::move(*body), {});
}

bool GtkDesktop::Impl::builtin(GtkAppWindow& window, std::string_view group, const Invocation& call,
                               const Reply& reply) {
    const auto& ctx = app.context();
    const std::string& cmd = call.command;
    auto arg_string = [&](const char* key) -> std::optional<std::string> {
        if (!call.args.is_object()) return std::nullopt;
        auto it = call.args.find(key);
        if (it == call.args.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    auto event_arg = [&]() -> std::optional<std::string> {
        auto event = arg_string("event");
        if (!event || !App::is_valid_event_name(*event)) {
            reply.err("Event name must be letters, digits, '-', '/', ':' or '_'");
            return std::nullopt;
        }
        return event;
    };
    auto payload_arg = [&]() -> Json {
        if (!call.args.is_object()) return nullptr;
        auto it = call.args.find("payload");
        return it == call.args.end() ? Json(nullptr) : *it;
    };

    if (group == "app") {
        if (cmd == "version") return reply.ok(ctx.version), true;
        if (cmd == "name") return reply.ok(ctx.product_name), true;
        if (cmd == "identifier") return reply.ok(ctx.identifier), true;
        return false;
    }
    if (group == "event") {
        if (cmd == "listen") {
            if (auto event = event_arg()) {
                window.add_listened(*event);
                reply.ok(nullptr);
                window.deliver_held(*event);
            }
            return true;
        }
        if (cmd == "unlisten") {
            if (auto event = event_arg()) window.remove_listened(*event), reply.ok(nullptr);
            return true;
        }
        if (cmd == "emit") {
            if (auto event = event_arg()) app.emit(*event, payload_arg()), reply.ok(nullptr);
            return true;
        }
        if (cmd == "emit_to") {
            auto target = arg_string("target");
            if (!target) return reply.err("emit_to needs a target window label"), true;
            if (auto event = event_arg()) app.emit_to(*target, *event, payload_arg()), reply.ok(nullptr);
            return true;
        }
        return false;
    }
    if (group == "window") {
        if (cmd == "start_dragging") return window.start_dragging(), reply.ok(nullptr), true;
        if (cmd == "show") return window.show(), reply.ok(nullptr), true;
        if (cmd == "hide") return window.hide(), reply.ok(nullptr), true;
        if (cmd == "set_focus") return window.set_focus(), reply.ok(nullptr), true;
        if (cmd == "is_visible") return reply.ok(window.is_visible()), true;
        if (cmd == "is_focused") return reply.ok(window.is_focused()), true;
        return false;
    }
    return false;
}

void GtkDesktop::Impl::window_destroyed() {
    if (std::none_of(windows.begin(), windows.end(), [](auto& w) { return w->alive(); })) owner.exit(0);
}

void GtkDesktop::Impl::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                             gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, impl->app.context().product_name.c_str());
    webkit_application_info_set_version(info, 1, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

WebKitWebView* GtkDesktop::Impl::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
    // The session drives the program's own first window; the others are reachable as window handles.
    auto* impl = static_cast<Impl*>(self);
    for (auto& w : impl->windows)
        if (w->alive()) return w->view();
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------
// GtkDesktop

std::string GtkDesktop::webview_data_dir(std::string_view identifier) {
    std::string id = identifier.empty() ? std::string("voxlane") : std::string(identifier);
    gchar* path = g_build_filename(g_get_user_data_dir(), id.c_str(), "webview", nullptr);
    std::string out = path;
    g_free(path);
    return out;
}

GtkDesktop::GtkDesktop(App& app, Options options)
    : m_impl(std::make_unique<Impl>(app, *this, std::move(options))) {
    auto& impl = *m_impl;
    std::string data = webview_data_dir(app.context().identifier);
    std::string cache = data + "/cache";
    g_mkdir_with_parents(data.c_str(), 0700);
    impl.data_manager.reset(webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                            "base-cache-directory", cache.c_str(), nullptr));
    impl.context.reset(webkit_web_context_new_with_website_data_manager(impl.data_manager.get()));
    WebKitWebContext* ctx = impl.context.get();
    // The pages are local and never revisited through history: no page cache, the smallest memory cache.
    webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(ctx, "app", &Impl::on_scheme, &impl, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
    // Local files the pages may show (the captured favicons), secure like the pages themselves.
    const std::string asset_scheme(k_asset_scheme);
    webkit_web_context_register_uri_scheme(ctx, asset_scheme.c_str(), &Impl::on_asset_scheme, &impl, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, asset_scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, asset_scheme.c_str());
    if (impl.options.automation) {
        webkit_web_context_set_automation_allowed(ctx, TRUE);
        g_signal_connect(ctx, "automation-started", G_CALLBACK(&Impl::on_automation_started), &impl);
    }
    impl.refresh_monitors();
    if (GdkScreen* screen = gdk_screen_get_default()) {
        g_signal_connect(screen, "monitors-changed", G_CALLBACK(&Impl::on_monitors_changed), &impl);
        g_signal_connect(screen, "size-changed", G_CALLBACK(&Impl::on_monitors_changed), &impl);
    }
}

GtkDesktop::~GtkDesktop() {
    m_impl->queue.stop();
    if (m_impl->other_pages_timer) g_source_remove(m_impl->other_pages_timer);
    if (GdkScreen* screen = gdk_screen_get_default())
        g_signal_handlers_disconnect_by_data(screen, m_impl.get());
    for (auto& w : m_impl->windows)
        if (w->alive()) {
            g_signal_handlers_disconnect_by_data(w->view(), w.get());
        }
}

std::expected<void, std::string> GtkDesktop::create_windows() {
    auto& impl = *m_impl;
    std::set<std::string> labels;
    for (const auto& record : impl.app.context().windows) {
        if (record.label.empty() || !labels.insert(record.label).second)
            return std::unexpected(fmt::format("Window label \"{}\" is empty or used twice", record.label));
    }
    for (const auto& record : impl.app.context().windows) {
        auto window = std::make_unique<GtkAppWindow>(impl, record);
        // One web process and one network process for the whole program: every later view is related
        // to the first one.
        WebKitWebView* related = impl.windows.empty() ? nullptr : impl.windows.front()->view();
        window->build(impl.context.get(), related, impl.options.automation, impl.app.context().window_icon_rgba);
        impl.windows.push_back(std::move(window));
    }
    // Pages start loading once every window exists, so an early emit_to finds its target: the first
    // window's now, the others once it has loaded.
    if (!impl.windows.empty()) impl.windows.front()->load();
    return {};
}

int GtkDesktop::run() {
    m_impl->running = true;
    gtk_main();
    m_impl->running = false;
    m_impl->queue.stop();
    return m_impl->exit_code.load();
}

void GtkDesktop::post(std::function<void()> task) { m_impl->queue.push(std::move(task)); }

void GtkDesktop::deliver_event(const std::string* label, std::string_view event,
                               const std::string& payload_json) {
    deliver_event_owned(label, event, payload_json);
}

void GtkDesktop::deliver_event_owned(const std::string* label, std::string_view event, std::string payload_json) {
    auto target = label ? std::optional<std::string>(*label) : std::nullopt;
    m_impl->queue.push([impl = m_impl.get(), target = std::move(target), event = std::string(event),
                        payload = std::make_shared<const std::string>(std::move(payload_json))] {
        for (auto& w : impl->windows)
            if (w->alive() && (!target || w->record().label == *target)) w->deliver(event, payload);
    });
}

void GtkDesktop::exit(int code) {
    m_impl->exit_code = code;
    m_impl->queue.push([] {
        if (gtk_main_level() > 0) gtk_main_quit();
    });
}

Window* GtkDesktop::find(std::string_view label) {
    auto* w = m_impl->find(label);
    return w && w->alive() ? w : nullptr;
}

std::optional<Monitor> GtkDesktop::primary_monitor() const {
    std::lock_guard lock(m_impl->monitors_mutex);
    return m_impl->primary;
}

std::optional<Monitor> GtkDesktop::monitor_at(Point point) const {
    std::lock_guard lock(m_impl->monitors_mutex);
    const Monitor* best = nullptr;
    double best_distance = 0;
    for (const auto& m : m_impl->monitor_list) {
        const auto& b = m.bounds;
        double dx = std::max({0.0, double(b.position.x - point.x),
                              double(point.x) - (b.position.x + double(b.size.width) - 1)});
        double dy = std::max({0.0, double(b.position.y - point.y),
                              double(point.y) - (b.position.y + double(b.size.height) - 1)});
        double distance = std::hypot(dx, dy);
        if (!best || distance < best_distance) {
            best = &m;
            best_distance = distance;
        }
    }
    return best ? std::optional<Monitor>(*best) : std::nullopt;
}

std::vector<Monitor> GtkDesktop::monitors() const {
    std::lock_guard lock(m_impl->monitors_mutex);
    return m_impl->monitor_list;
}

}  // namespace voxlane::framework
