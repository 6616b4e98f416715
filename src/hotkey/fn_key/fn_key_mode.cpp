#include "hotkey/fn_key/fn_key_mode.h"

#include <pthread.h>

#include "framework/log.h"
#include "hotkey/fn_key/fn_key_handlers.h"
#include "hotkey/fn_key/fn_key_services.h"
#include "hotkey/fn_key/fn_key_worker.h"
#include "hotkey/fn_key/keyboard_hook_state.h"

namespace voxlane::hotkey::fn_key {

namespace {

auto mode_log() { return log::module("fn_key"); }

constexpr auto k_manager_period = std::chrono::milliseconds(100);

using InstallResult = std::expected<void, std::string>;

// The manager thread's body: owns the hook from its start to its stop.
void run_windows_keyboard_hook(SharedFnKeyState state, std::shared_ptr<StopFlag> stop_flag,
                               framework::App& app, FnKeyServices services,
                               std::promise<InstallResult>& installed) {
    WindowsKeyboardHook hook(services.make_capture(), services.clock);
    auto started = hook.start(make_fn_key_worker(std::move(state), app, services));
    const bool ok = started.has_value();
    installed.set_value(std::move(started));
    if (!ok) return;
    while (!stop_flag->sleep_for(k_manager_period)) {
    }
    hook.stop();
}

// Stops an active mode: the manager ends the hook, then the trigger's grabs come back.
void stop_mode(FnKeyMode& mode, std::chrono::milliseconds bound, bool give_back_trigger = true) {
    if (!mode.is_active.load()) return;
    mode.stop_flag->set();
    if (!mode.manager_thread.join_for(bound))
        mode_log()->warn("Fn key manager thread did not end within {}ms; it ends on its own", bound.count());
    if (give_back_trigger && mode.parking.resume) mode.parking.resume();
    mode.parking = {};
    mode.is_active.store(false);
}

}  // namespace

ManagerThread& ManagerThread::operator=(ManagerThread&& other) noexcept {
    if (this != &other) {
        release();
        m_thread = std::move(other.m_thread);
        m_ended = std::move(other.m_ended);
    }
    return *this;
}

bool ManagerThread::join_for(std::chrono::milliseconds bound) {
    if (!m_thread.joinable()) return true;
    if (m_ended.valid() && m_ended.wait_for(bound) != std::future_status::ready) {
        m_thread.detach();
        return false;
    }
    m_thread.join();
    return true;
}

void ManagerThread::release() {
    // A handle left from an earlier run is let go without waiting for its thread.
    if (m_thread.joinable()) m_thread.detach();
}

FnKeyStateWrapper::~FnKeyStateWrapper() {
    // Only when the mode was left on: the plug-ins may be gone already, so the grab is not given back
    // (it ends with the process's display connection).
    if (auto lock = this->lock()) stop_mode(**lock, (*lock)->join_bound, false);
}

std::expected<void, std::string> fn_key_start(framework::App& app, FnKeyStateWrapper& wrapper) {
    auto lock = wrapper.lock();
    if (!lock) return std::unexpected(lock.error());
    auto& mode = **lock;
    if (mode.is_active.load()) return {};
    auto services = fn_key_services(app);
    mode.join_bound = services.join_bound;
    mode.stop_flag->clear();
    // X grants the trigger to one client: the dictation hotkey's grab on it is let go first. The
    // plug-in parks on the main thread, which is the thread running this command.
    mode.parking = services.parking(app);
    if (mode.parking.park) mode.parking.park();

    auto installed = std::make_shared<std::promise<InstallResult>>();
    auto result = installed->get_future();
    auto ended = std::make_shared<std::promise<void>>();
    std::shared_future<void> ended_future = ended->get_future().share();
    framework::App* handle = &app;
    std::thread thread([state = mode.state, stop = mode.stop_flag, handle, services, installed, ended] {
        pthread_setname_np(pthread_self(), "voxlane-fn-mgr");
        try {
            run_windows_keyboard_hook(state, stop, *handle, services, *installed);
        } catch (const std::exception& e) {
            mode_log()->error("Fn key manager thread failed: {}", e.what());
            try {
                installed->set_value(
                    std::unexpected(std::string("Failed to install keyboard hook: ") + e.what()));
            } catch (const std::future_error&) {
            }
        }
        ended->set_value();
    });
    auto started = result.get();
    if (!started) {
        thread.join();
        if (mode.parking.resume) mode.parking.resume();
        mode.parking = {};
        return std::unexpected(started.error());
    }
    mode.manager_thread = ManagerThread(std::move(thread), std::move(ended_future));
    mode.is_active.store(true);
    return {};
}

std::expected<void, std::string> fn_key_stop(FnKeyStateWrapper& wrapper) {
    auto lock = wrapper.lock();
    if (!lock) return std::unexpected(lock.error());
    // The manager joins the hook, buffer and worker threads, none of which waits for this thread.
    stop_mode(**lock, (*lock)->join_bound);
    return {};
}

std::expected<void, std::string> fn_key_set_enabled(bool enabled, FnKeyStateWrapper& wrapper,
                                                    framework::App& app) {
    return enabled ? fn_key_start(app, wrapper) : fn_key_stop(wrapper);
}

bool fn_key_is_active(FnKeyStateWrapper& wrapper) {
    auto lock = wrapper.lock();
    return lock && (*lock)->is_active.load();
}

bool fn_key_is_toggle_recording(FnKeyStateWrapper& wrapper) {
    auto lock = wrapper.lock();
    return lock && is_toggle_mode(*(*lock)->state);
}

void fn_key_reset_toggle(FnKeyStateWrapper& wrapper) {
    if (auto lock = wrapper.lock()) clear_toggle_mode(*(*lock)->state);
}

void fn_key_stop_recording(framework::App& app, FnKeyStateWrapper& wrapper) {
    if (auto lock = wrapper.lock()) clear_toggle_mode(*(*lock)->state);
    reset_hook_state();
    const auto services = fn_key_services(app);
    if (services.neighbours) {
        if (auto audio = services.neighbours->lock_audio_capture()) {
            if (auto stopped = audio->stop())
                mode_log()->info("Fn key recording stopped via overlay button. Discarded {}ms of audio.",
                                 stopped->duration_ms);
            else
                mode_log()->warn("Failed to stop Fn key recording: {}", stopped.error());
        }
    }
    app.emit("overlay:recording-state", overlay_state("hidden"));
}

}  // namespace voxlane::hotkey::fn_key
