/*
 * Carries events, window events and end-of-process steps between native code and the backend. For
 * emit and emit_json_text the name is checked first, then native listeners run on the calling
 * thread, then the backend gets the JSON text for the pages. Event listeners and window handlers
 * share one mutex, held only while the matching ones are copied, so a callback may register or
 * remove others without deadlock. With no backend attached, page delivery and exit do nothing and
 * posted tasks run inline.
 */
#include "framework/app.h"

#include <spdlog/spdlog.h>

#include "framework/json_output.h"

#include <map>
#include <mutex>
#include <thread>

namespace voxlane::framework {

struct App::Listeners {
    std::mutex mutex;
    ListenerId next = 1;
    // Ids only grow, so walking this map calls the listeners in the order they registered.
    std::map<ListenerId, std::pair<std::string, Listener>> by_id;
    std::vector<std::pair<std::string, WindowEventHandler>> window_handlers;
};

// hardware_concurrency may return 0 when the count is unknown: 0 and 1 both become 2 here, while 8
// stays 8.
App::App(std::vector<std::string> args)
    : m_args(std::move(args)),
      m_runtime(std::make_unique<Runtime>(std::max(2u, std::thread::hardware_concurrency()), 4)),
      m_listeners(std::make_unique<Listeners>()) {}

// The runtime is shut down while all members still exist; left to member destruction, the plug-ins
// and listeners would be gone before it.
App::~App() { m_runtime->shutdown(); }

WindowSystem* App::windows() const { return m_backend ? &m_backend->windows() : nullptr; }

Window* App::window(std::string_view label) const {
    auto* ws = windows();
    return ws ? ws->find(label) : nullptr;
}

bool App::is_valid_event_name(std::string_view event) {
    if (event.empty()) return false;
    for (char c : event) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '/' || c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

void App::emit(std::string_view event, const OrderedJson& payload) {
    if (!is_valid_event_name(event)) {
        spdlog::warn("[Events] dropped event with invalid name");
        return;
    }
    notify_listeners(event, [&] { return Json(payload); });
    if (m_backend) m_backend->deliver_event_owned(nullptr, event, json_output_text(payload));
}

void App::notify_listeners(std::string_view event, const std::function<Json()>& payload) {
    // The copies outlive the lock, so a listener removed by another thread just after copying may
    // still receive this one event.
    std::vector<Listener> targets;
    {
        std::lock_guard lock(m_listeners->mutex);
        for (auto& [id, entry] : m_listeners->by_id)
            if (entry.first == event) targets.push_back(entry.second);
    }
    if (targets.empty()) return;
    const Json value = payload();
    for (auto& l : targets) {
        try {
            l(value);
        } catch (const std::exception& e) {
            spdlog::error("[Events] listener of {} failed: {}", event, e.what());
        }
    }
}

void App::emit_json_text(std::string_view event, std::string payload_json) {
    if (!is_valid_event_name(event)) {
        spdlog::warn("[Events] dropped event with invalid name");
        return;
    }
    // Parsing without exceptions hands listeners a discarded value for malformed text. It must
    // come before the move below, which empties payload_json.
    notify_listeners(event, [&] { return Json::parse(payload_json, nullptr, false); });
    if (m_backend) m_backend->deliver_event_owned(nullptr, event, std::move(payload_json));
}

void App::emit_to(std::string_view label, std::string_view event, const OrderedJson& payload) {
    if (!is_valid_event_name(event)) {
        spdlog::warn("[Events] dropped event with invalid name");
        return;
    }
    // The backend takes a string pointer, where null means every listening webview; this one
    // points to a local and is valid only during the call. Native listeners are not told of a
    // targeted event.
    std::string l(label);
    if (m_backend) m_backend->deliver_event_owned(&l, event, json_output_text(payload));
}

App::ListenerId App::listen(std::string event, Listener listener) {
    std::lock_guard lock(m_listeners->mutex);
    auto id = m_listeners->next++;
    m_listeners->by_id.emplace(id, std::make_pair(std::move(event), std::move(listener)));
    return id;
}

void App::unlisten(ListenerId id) {
    std::lock_guard lock(m_listeners->mutex);
    m_listeners->by_id.erase(id);
}

void App::on_window_event(std::string label, WindowEventHandler handler) {
    std::lock_guard lock(m_listeners->mutex);
    m_listeners->window_handlers.emplace_back(std::move(label), std::move(handler));
}

bool App::dispatch_window_event(std::string_view label, const WindowEvent& event) {
    std::vector<WindowEventHandler> targets;
    {
        std::lock_guard lock(m_listeners->mutex);
        for (auto& [l, h] : m_listeners->window_handlers)
            if (l == label) targets.push_back(h);
    }
    bool prevent = false;
    for (auto& h : targets) {
        try {
            // The handler stands left of || so that it runs even when an earlier one already asked
            // to prevent: answers true, then false, still give true. One that throws leaves the
            // result as it was.
            prevent = h(event) || prevent;
        } catch (const std::exception& e) {
            spdlog::error("[Window] event handler of {} failed: {}", label, e.what());
        }
    }
    return prevent;
}

void App::post(std::function<void()> task) {
    if (m_backend)
        m_backend->post(std::move(task));
    else
        task();
}

void App::exit(int code) {
    if (m_backend) m_backend->exit(code);
}

void App::on_restart(std::function<void()> hook) { m_restart_hooks.push_back(std::move(hook)); }

void App::run_restart_hooks() {
    // The list is kept, so a second call runs the steps again. A step that throws is logged and
    // the next still runs.
    for (auto& hook : m_restart_hooks) {
        try {
            hook();
        } catch (const std::exception& e) {
            spdlog::error("[Init] restart step failed: {}", e.what());
        }
    }
}

void App::on_abrupt_exit(std::function<void()> hook) {
    std::lock_guard lock(m_exit_hooks_mutex);
    m_exit_hooks.push_back(std::move(hook));
}

void App::run_abrupt_exit_hooks() {
    std::vector<std::function<void()>> hooks;
    {
        std::lock_guard lock(m_exit_hooks_mutex);
        // A second caller finds an empty list and returns at once, perhaps while the first is
        // still running the steps. Running them outside the lock lets a step register another
        // without deadlock.
        hooks.swap(m_exit_hooks);  // once, whichever thread comes first
    }
    for (auto& hook : hooks) {
        try {
            hook();
        } catch (const std::exception& e) {
            spdlog::error("[Init] exit step failed: {}", e.what());
        }
    }
}

void App::add_plugin(std::unique_ptr<Plugin> plugin) { m_plugins.push_back(std::move(plugin)); }

Plugin* App::plugin(std::string_view name) const {
    for (auto& p : m_plugins)
        if (p->name() == name) return p.get();
    return nullptr;
}

}  // namespace voxlane::framework
