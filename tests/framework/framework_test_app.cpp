// A small program on the real framework for the end-to-end tests and the benchmarks: two windows
// like the product's, inline pages and a handful of test commands.
#include <cstdlib>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "framework/app.h"
#include "framework/test_windows.h"

namespace fw = voxlane::framework;

namespace {

// Served as both the main and the overlay page. Its links cover a web address, a mail address, a
// new tab and a local file, each with an id for a script to find it by.
constexpr const char* k_page = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>framework test</title></head>
<body><h1 id="title">framework test</h1><div data-voxlane-drag-region id="drag">drag</div>
<p><a id="outside" href="https://example.invalid/path?q=1">outside</a>
<a id="mail" href="mailto:someone@example.invalid">mail</a>
<a id="newtab" href="https://example.invalid/tab" target="_blank">new tab</a>
<a id="file" href="file:///etc/hostname">file</a></p></body></html>
)HTML";

// A page whose sub-frames try the message channel themselves: a same-origin page, a sandboxed
// document with an opaque origin and, when ?port= is given, a page of another origin on loopback.
constexpr const char* k_frame_page = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body>
<script>
  window.frameResults = {};
  addEventListener('message', (e) => { if (e.data && e.data.from) window.frameResults[e.data.from] = e.data.v; });
  const port = new URLSearchParams(location.search).get('port');
  if (port) {
    const f = document.createElement('iframe');
    f.src = 'http://127.0.0.1:' + port + '/frame';
    document.body.appendChild(f);
  }
</script>
<iframe id="inner" src="/inner.html"></iframe>
<iframe id="opaque" sandbox="allow-scripts" src="/inner.html?from=opaque"></iframe>
</body></html>
)HTML";

// Tries the channel without the bridge's token and reports to the parent page.
constexpr const char* k_inner_page = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><script>
  const from = new URLSearchParams(location.search).get('from') || 'inner';
  const say = (v) => parent.postMessage({ from, v }, '*');
  const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.voxlane;
  const bridge = typeof window.__VOXLANE__;
  if (!h) say({ bridge, noChannel: true });
  else h.postMessage(JSON.stringify({ t: '', c: 'echo', a: {}, b: false }))
         .then((r) => say({ bridge, reply: String(r) }), (e) => say({ bridge, error: String(e) }));
</script></body></html>
)HTML";

// Serves the pages from memory, so the program needs no asset files on disk.
class InlineAssets final : public fw::AssetProvider {
  public:
    std::optional<fw::Asset> get(std::string_view request_path) const override {
        // The query or fragment is cut off before the lookup: "/inner.html?from=opaque" finds
        // "/inner.html". With neither present, find_first_of gives npos and substr keeps the whole
        // path.
        std::string path(request_path.substr(0, request_path.find_first_of("?#")));
        if (path == "/") path = "/index.html";
        // Built once, on the first request, and only read after that.
        static const std::map<std::string, std::string> pages = {{"/index.html", k_page},
                                                                 {"/overlay.html", k_page},
                                                                 {"/frame.html", k_frame_page},
                                                                 {"/inner.html", k_inner_page}};
        auto it = pages.find(path);
        if (it == pages.end()) return std::nullopt;
        return fw::Asset{"text/html", it->second, {{"X-Voxlane-Test", "served"}}};
    }
};

// Remembers during initialize whether both windows could be found, and reports it when "ping" is
// called later, since by then the moment itself has passed.
class TestPlugin final : public fw::Plugin {
  public:
    std::string_view name() const override { return "test"; }
    void initialize(fw::App& app) override {
        m_windows_at_start = app.window("main") && app.window("overlay");
    }
    bool handle(fw::App&, const fw::Invocation& call, const fw::Reply& reply) override {
        if (call.command == "ping") {
            reply.ok({{"pong", true}, {"windowsExistedAtStart", m_windows_at_start}});
            return true;
        }
        // A command that is not known here is declined without a reply. The permission check in
        // main lets "missing" through, so that such a call gets as far as this line.
        return false;
    }

  private:
    bool m_windows_at_start = false;
};

// Gives JSON null for a label without a window, so a caller can tell a missing window from a
// hidden one, which has "visible" false.
fw::Json window_info(fw::App& app, const std::string& label) {
    auto* w = app.window(label);
    if (!w) return nullptr;
    auto size = w->outer_size();
    auto pos = w->outer_position();
    return {{"visible", w->is_visible()},
            {"focused", w->is_focused()},
            {"xid", w->native_handle()},
            {"width", size.width},
            {"height", size.height},
            {"x", pos.x},
            {"y", pos.y},
            {"scale", w->scale_factor()}};
}

// The program's own commands. True means the call was taken, even if its reply comes later or not
// at all; false means the command is unknown. In "return reply.ok(a), true" the comma operator
// sends the reply first and then yields true.
bool handle(fw::App& app, const fw::Invocation& call, const fw::Reply& reply) {
    const auto& a = call.args;
    const std::string& c = call.command;
    if (c == "echo") return reply.ok(a), true;
    if (c == "echo_list") return reply.ok(a.value("list", fw::Json::array())), true;
    if (c == "pid") return reply.ok(int(::getpid())), true;
    // Hands back the call as the handler received it, so a test can compare the window label, the
    // payload kind and the arguments with what the page sent.
    if (c == "describe")
        return reply.ok({{"window", call.window}, {"bytes", call.bytes_payload}, {"args", a}}), true;
    if (c == "fail") return reply.err("it failed: " + a.value("why", std::string("no reason"))), true;
    if (c == "async_echo") {
        // The reply and the arguments are captured by value: this function returns before the task
        // need have run, and the references it was given may be gone by then.
        app.runtime().spawn([reply, a] { reply.ok(a); });
        return true;
    }
    if (c == "drop_reply") return true;  // the reply goes out of scope unsent
    // Emits from a runtime task instead of the calling thread. The reply is sent without waiting
    // for the task, so a page must not take the reply as a sign that the event has arrived, or the
    // other way round.
    if (c == "emit_from_worker") {
        std::string event = a.value("event", std::string("test-event"));
        // The arguments are const here, and operator[] on a const JSON object must not be used
        // with a missing key, hence the contains test first. Without a payload the event carries
        // null.
        fw::Json payload = a.contains("payload") ? a["payload"] : fw::Json(nullptr);
        std::string target = a.value("target", std::string());
        app.runtime().spawn([&app, event, payload, target] {
            if (target.empty())
                app.emit(event, payload);
            else
                app.emit_to(target, event, payload);
        });
        reply.ok(nullptr);
        return true;
    }
    if (c == "emit_big") {
        // By default 1 << 20, that is 1048576 characters. "x" needs no escaping, so as JSON text
        // the payload is just two quotes longer, 1048578 bytes.
        std::size_t bytes = a.value("bytes", std::size_t(1 << 20));
        std::string event = a.value("event", std::string("big"));
        app.runtime().spawn([&app, bytes, event] { app.emit(event, std::string(bytes, 'x')); });
        reply.ok(nullptr);
        return true;
    }
    if (c == "window_info") return reply.ok(window_info(app, a.value("label", std::string("main")))), true;
    // Each known operation falls through to the single null reply at the end; a missing window or
    // an unknown operation returns early with an error, so no call is answered twice.
    if (c == "window_op") {
        auto* w = app.window(a.value("label", std::string("main")));
        if (!w) return reply.err("no such window"), true;
        std::string op = a.value("op", std::string());
        if (op == "show")
            w->show();
        else if (op == "hide")
            w->hide();
        else if (op == "focus")
            w->set_focus();
        else if (op == "resize")
            w->set_size({a.value("width", 400u), a.value("height", 300u)});
        else if (op == "move")
            w->set_position({a.value("x", 0), a.value("y", 0)});
        else
            return reply.err("unknown op"), true;
        reply.ok(nullptr);
        return true;
    }
    // Null is the answer both when there is no window system object and when it reports no primary
    // monitor.
    if (c == "primary_monitor") {
        auto m = app.windows() ? app.windows()->primary_monitor() : std::nullopt;
        if (!m) return reply.ok(nullptr), true;
        return reply.ok({{"name", m->name},
                         {"width", m->bounds.size.width},
                         {"height", m->bounds.size.height},
                         {"workWidth", m->work_area.size.width},
                         {"workHeight", m->work_area.size.height}}),
               true;
    }
    if (c == "close_count") {
        // Looked up by type: this is the same counter that the setup step in main hands to the
        // states and that the close handler increments. A reply of -1 means no counter was
        // registered, as opposed to 0 for no close so far.
        auto count = app.states().get<std::atomic<int>>();
        return reply.ok(count ? count->load() : -1), true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    fw::App app(args);

    fw::Context ctx;
    ctx.identifier = "com.voxlane.framework-test";
    ctx.product_name = "Framework Test";
    ctx.version = "1.2.3";
    ctx.windows = fw::testing::main_and_overlay("Framework Test");
    ctx.assets = std::make_shared<InlineAssets>();
    ctx.permission_check = [](std::string_view window, std::string_view origin, std::string_view plugin,
                              std::string_view command) {
        if (origin != "app://localhost" || (window != "main" && window != "overlay")) return false;
        if (plugin == "test") return command == "ping" || command == "missing";
        return plugin == "app" || plugin == "event" || plugin == "window";
    };
    // The folder served on asset://localhost/, when the test names one.
    if (const char* folder = std::getenv("FRAMEWORK_TEST_ASSET_FOLDER")) ctx.local_asset_folder = folder;
    // The framework's own tests send events of their own names from both pages.
    ctx.page_event_check = [](std::string_view, std::string_view) { return true; };

    // Shared pointers, because the lambdas below are copied into the framework and each copy must
    // reach the same list, lock and counter.
    auto seen = std::make_shared<std::vector<fw::Json>>();
    auto seen_mutex = std::make_shared<std::mutex>();
    auto closes = std::make_shared<std::atomic<int>>(0);
    return fw::AppBuilder()
        .plugin(std::make_unique<TestPlugin>())
        .invoke_handler([seen, seen_mutex](fw::App& a, const fw::Invocation& call, const fw::Reply& reply) {
            // Answered here and not in handle(), which has no access to the list. The list is
            // copied into the JSON value while the lock is held, so a payload arriving meanwhile
            // cannot change it halfway.
            if (call.command == "native_events") {
                std::lock_guard lock(*seen_mutex);
                return reply.ok(fw::Json(*seen)), true;
            }
            return handle(a, call, reply);
        })
        .setup([seen, seen_mutex, closes](fw::App& a) -> std::expected<void, std::string> {
            // An error returned from setup carries this text; the empty return at the end of the
            // lambda means success.
            if (!a.window("main")) return std::unexpected("main window missing");
            (void)a.states().manage(closes);
            // Keeps the payloads in the order of arrival, for "native_events" to read back. The
            // list is not cleared by reading, so later answers include the earlier payloads.
            a.listen("page-to-native", [seen, seen_mutex](const fw::Json& payload) {
                std::lock_guard lock(*seen_mutex);
                seen->push_back(payload);
            });
            // Closing the main window hides it, as the product does.
            a.on_window_event("main", [&a, closes](const fw::WindowEvent& e) {
                // False leaves an event to its normal course. True, returned for a close request
                // after it is counted and the window hidden, prevents the close, so the window is
                // still there for a later "show".
                if (e.kind != fw::WindowEvent::Kind::CloseRequested) return false;
                ++*closes;
                if (auto* w = a.window("main")) w->hide();
                return true;
            });
            return {};
        })
        .run(app, std::move(ctx));
}
