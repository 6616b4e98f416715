// A framework Backend for plug-in tests: the test's own thread is the main thread and drives the default
// GLib main context; posted tasks run from it and emitted events are recorded.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.h"

namespace voxlane::test {

class NoWindows final : public framework::WindowSystem {
  public:
    framework::Window* find(std::string_view) override { return nullptr; }
    std::optional<framework::Monitor> primary_monitor() const override { return std::nullopt; }
    std::optional<framework::Monitor> monitor_at(framework::Point) const override { return std::nullopt; }
    std::vector<framework::Monitor> monitors() const override { return {}; }
};

struct RecordedEvent {
    std::optional<std::string> label;
    std::string name;
    framework::Json payload;
};

class GlibBackend final : public framework::Backend {
  public:
    void post(std::function<void()> task) override {
        auto* boxed = new std::function<void()>(std::move(task));
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }
    void deliver_event(const std::string* label, std::string_view event,
                       const std::string& payload_json) override {
        std::lock_guard lock(m_mutex);
        m_events.push_back({label ? std::optional(*label) : std::nullopt, std::string(event),
                            framework::Json::parse(payload_json)});
    }
    framework::WindowSystem& windows() override { return m_windows; }
    void exit(int code) override {
        std::lock_guard lock(m_mutex);
        m_exit_code = code;
    }

    std::vector<RecordedEvent> events(std::string_view name) {
        std::lock_guard lock(m_mutex);
        std::vector<RecordedEvent> out;
        for (auto& e : m_events)
            if (e.name == name) out.push_back(e);
        return out;
    }
    std::vector<RecordedEvent> all_events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }
    std::optional<int> exit_code() {
        std::lock_guard lock(m_mutex);
        return m_exit_code;
    }

  private:
    std::mutex m_mutex;
    std::vector<RecordedEvent> m_events;
    std::optional<int> m_exit_code;
    NoWindows m_windows;
};

// Runs the default main context until `done` holds or the bound passes. Returns `done()`.
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    auto until = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
    return true;
}

// Keeps the main context turning for a while (used only to show that nothing more arrives).
inline void pump_for(std::chrono::milliseconds span) {
    auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until)
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
}

// Blocks the test until the reply arrives, turning the main context meanwhile.
struct ReplyCatcher {
    std::shared_ptr<std::optional<std::expected<framework::Json, std::string>>> result =
        std::make_shared<std::optional<std::expected<framework::Json, std::string>>>();
    framework::Reply reply() const {
        return framework::Reply(
            [r = result](std::expected<framework::Json, std::string> v) { *r = std::move(v); });
    }
    std::expected<framework::Json, std::string> wait(
        std::chrono::milliseconds bound = std::chrono::seconds(30)) {
        if (!pump_until([&] { return result->has_value(); }, bound))
            return std::unexpected("no reply in time");
        return **result;
    }
};

// Calls a plug-in command as the window "main" would and waits for the reply.
inline std::expected<framework::Json, std::string> call(framework::App& app, framework::Plugin& plugin,
                                                        std::string command,
                                                        framework::Json args = framework::Json::object()) {
    ReplyCatcher catcher;
    framework::Invocation inv{.window = "main", .command = std::move(command), .args = std::move(args)};
    if (!plugin.handle(app, inv, catcher.reply())) return std::unexpected("unknown command");
    return catcher.wait();
}

}  // namespace voxlane::test
