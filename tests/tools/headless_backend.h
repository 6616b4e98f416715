// A desktop backend without a display: tasks run in posting order on one main-loop thread, events go
// to a callback, the window system holds display-less stand-ins of the configuration's windows `main` and
// `overlay` (set-up requires `main`).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "fakes/desktop/fake_desktop.h"
#include "framework/app.h"

namespace voxlane::testing {

class NoWindows : public framework::WindowSystem {
  public:
    framework::Window* find(std::string_view label) override {
        if (label == "main") return &m_main;
        if (label == "overlay") return &m_overlay;
        return nullptr;
    }
    [[nodiscard]] std::optional<framework::Monitor> primary_monitor() const override { return std::nullopt; }
    [[nodiscard]] std::optional<framework::Monitor> monitor_at(framework::Point) const override {
        return std::nullopt;
    }
    [[nodiscard]] std::vector<framework::Monitor> monitors() const override { return {}; }

  private:
    test::FakeWindow m_main{"main"};
    test::FakeWindow m_overlay{"overlay"};
};

class HeadlessBackend : public framework::Backend {
  public:
    using EventSink =
        std::function<void(const std::string* label, std::string_view event, const std::string& payload)>;
    using ExitSink = std::function<void(int code)>;

    HeadlessBackend(EventSink on_event, ExitSink on_exit)
        : m_on_event(std::move(on_event)), m_on_exit(std::move(on_exit)), m_thread([this] { loop(); }) {}

    ~HeadlessBackend() override {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void post(std::function<void()> task) override {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_all();
    }

    // Runs the task on the loop and waits for it to end.
    void run_and_wait(std::function<void()> task) {
        std::mutex done_mutex;
        std::condition_variable done_cv;
        bool done = false;
        post([&] {
            task();
            std::lock_guard lock(done_mutex);
            done = true;
            done_cv.notify_all();
        });
        std::unique_lock lock(done_mutex);
        done_cv.wait(lock, [&] { return done; });
    }

    void deliver_event(const std::string* label, std::string_view event,
                       const std::string& payload_json) override {
        if (m_on_event) m_on_event(label, event, payload_json);
    }

    framework::WindowSystem& windows() override { return m_windows; }

    void exit(int code) override {
        if (m_on_exit) m_on_exit(code);
    }

  private:
    void loop() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
                if (m_tasks.empty()) return;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            try {
                task();
            } catch (...) {
                // A task's failure must not end the loop; the caller sees its own reply or none.
            }
        }
    }

    EventSink m_on_event;
    ExitSink m_on_exit;
    NoWindows m_windows;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace voxlane::testing
