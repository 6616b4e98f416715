// Runs native work on the GTK main thread: inline when already there, else posted and waited for.
#pragma once

#include <future>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

#include "framework/app.h"

namespace voxlane::framework::plugins {

class MainThread {
  public:
    // Called from a plug-in's initialize(), which the framework runs on the main thread.
    void remember() { m_id = std::this_thread::get_id(); }
    [[nodiscard]] bool is_current() const {
        return m_id == std::thread::id{} || m_id == std::this_thread::get_id();
    }

    // Never call this off the main thread while the main thread waits for the caller: it would deadlock.
    template <class F>
    auto call(App& app, F&& fn) -> std::invoke_result_t<F&> {
        using R = std::invoke_result_t<F&>;
        if (is_current() || app.backend() == nullptr) return fn();
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
        auto done = task->get_future();
        app.post([task] { (*task)(); });
        return done.get();
    }

  private:
    std::thread::id m_id;
};

}  // namespace voxlane::framework::plugins
