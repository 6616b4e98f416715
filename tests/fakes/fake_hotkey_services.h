// Fakes of what the hotkeys use: the shortcut registry (the plug-in), the audio capture manager, the
// context capture, the transcription flows, and the clocks with a timer the test fires by hand.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/app.h"
#include "hotkey/hotkey_services.h"

namespace voxlane::test {

// Registers chords in a map; a chord listed in `refused` is refused with its text, as a chord another
// client holds. `press` calls the handler bound to a chord, as the plug-in does.
class FakeShortcutRegistry final : public hotkey::ShortcutRegistry {
  public:
    std::expected<void, std::string> register_shortcut(const hotkey::HotkeyShortcut& shortcut,
                                                       hotkey::ShortcutHandler handler) override {
        calls.push_back("register " + to_string(shortcut));
        if (auto it = refused.find(to_string(shortcut)); it != refused.end())
            return std::unexpected(it->second);
        if (handlers.contains(shortcut))
            return std::unexpected("Shortcut " + to_string(shortcut) + " is already registered");
        handlers.emplace(shortcut, std::move(handler));
        return {};
    }
    std::expected<void, std::string> unregister_shortcut(const hotkey::HotkeyShortcut& shortcut) override {
        calls.push_back("unregister " + to_string(shortcut));
        if (refuse_unregister) return std::unexpected(std::string("unregister refused"));
        if (handlers.erase(shortcut) == 0)
            return std::unexpected("Shortcut " + to_string(shortcut) + " is not registered");
        return {};
    }
    void send(const std::string& chord, hotkey::ShortcutState state) {
        for (auto& [shortcut, handler] : handlers)
            if (to_string(shortcut) == chord) handler(shortcut, state);
    }
    [[nodiscard]] std::vector<std::string> registered() const {
        std::vector<std::string> out;
        for (auto& [shortcut, _] : handlers) out.push_back(to_string(shortcut));
        return out;
    }

    std::map<hotkey::HotkeyShortcut, hotkey::ShortcutHandler> handlers;
    std::map<std::string, std::string> refused;  // chord text -> the plug-in's error text
    bool refuse_unregister = false;
    std::vector<std::string> calls;
};

// A monotonic clock the test moves, a settable wall clock, and a timer queue the test fires.
class FakeHotkeyClock final : public hotkey::HotkeyClock {
  public:
    hotkey::MonotonicInstant now() override { return instant; }
    std::uint64_t timestamp_ms() override { return timestamp; }
    void after(framework::App&, std::chrono::milliseconds delay, std::function<void()> task) override {
        timers.push_back({delay, std::move(task)});
    }
    void advance(std::chrono::milliseconds by) { instant += by; }
    // Runs the timers queued so far, in order.
    void fire_timers() {
        auto due = std::move(timers);
        timers.clear();
        for (auto& t : due) t.task();
    }

    struct Timer {
        std::chrono::milliseconds delay;
        std::function<void()> task;
    };
    hotkey::MonotonicInstant instant{std::chrono::hours(1)};
    std::uint64_t timestamp = 1'700'000'000'000;
    std::vector<Timer> timers;
};

// The neighbours: a recording of chosen duration and hadSpeech, a chosen context, flows that record
// their calls (and may throw at once or after a wait on the runtime). `calls` is the order of events.
class FakeHotkeyNeighbours final : public hotkey::HotkeyNeighbours {
  public:
    enum class Flow { Record, ThrowAtOnce, ThrowAfterWait };

    class Lock final : public hotkey::AudioCaptureLock {
      public:
        Lock(FakeHotkeyNeighbours& owner) : m_owner(owner), m_lock(owner.audio_mutex) {}
        std::expected<void, std::string> start(framework::App&) override {
            if (m_owner.on_start) m_owner.on_start();
            m_owner.log("audio start");
            if (m_owner.start_error) return std::unexpected(*m_owner.start_error);
            if (m_owner.recording) return std::unexpected(std::string("Already recording"));
            m_owner.recording = true;
            return {};
        }
        std::expected<hotkey::RecordingResult, std::string> stop() override {
            m_owner.log("audio stop");
            if (!m_owner.recording) return std::unexpected(std::string("Not recording"));
            m_owner.recording = false;
            return m_owner.result;
        }

      private:
        FakeHotkeyNeighbours& m_owner;
        std::unique_lock<std::mutex> m_lock;
    };

    std::unique_ptr<hotkey::AudioCaptureLock> lock_audio_capture() override {
        if (!audio_managed) return nullptr;
        return std::make_unique<Lock>(*this);
    }
    std::expected<void, std::string> save_frontmost_app(framework::App&) override {
        log("save_frontmost_app");
        if (save_error) return std::unexpected(*save_error);
        return {};
    }
    std::optional<insertion::AppContext> capture_full_context(framework::App&) override {
        log("capture_full_context");
        return context;
    }
    void spawn_browser_app_thread(std::string app_id) override { log("browser app thread " + app_id); }
    std::optional<double> captured_monitor_scale() override { return monitor_scale; }
    std::expected<std::optional<platform::ForegroundWindow::Handle>, std::string> get_saved_hwnd() override {
        return saved_window;
    }
    std::optional<insertion::AppContext> get_captured_context() override { return context; }
    insertion::AppContext fetch_favicon_async(insertion::AppContext c, framework::App&) override {
        c.favicon_path = "/cache/favicon.png";
        return c;
    }
    bool activate_window(framework::App&, platform::ForegroundWindow::Handle window) override {
        log("activate " + std::to_string(window));
        return true;
    }
    std::optional<framework::Point> calculate_overlay_position(framework::App&, std::uint32_t width,
                                                               std::uint32_t height) override {
        log("position for " + std::to_string(width) + "x" + std::to_string(height));
        return position;
    }
    bool is_authenticated() override { return authenticated; }
    bool has_auth_token() override { return authenticated; }
    bool native_transcription_enabled() override { return native_enabled; }
    std::shared_ptr<transcription::TranscriptionManager> transcription_manager() override {
        return manager_managed ? k_manager : nullptr;
    }
    void handle_recording_complete(const hotkey::FlowGuard& guard, framework::App& app,
                                   std::vector<std::uint8_t> audio, std::string mode,
                                   std::optional<insertion::AppContext> c,
                                   std::shared_ptr<transcription::TranscriptionManager> manager,
                                   std::uint64_t duration_ms) override {
        log("recording complete " + std::to_string(audio.size()) + " bytes " + mode + " " +
            std::to_string(duration_ms) + "ms context " + (c ? c->favicon_path.value_or("-") : "none") +
            (manager ? " manager" : " no manager"));
        run_flow(guard, app);
    }
    void handle_notes_transcription(const hotkey::FlowGuard& guard, std::vector<std::uint8_t> audio,
                                    std::uint64_t duration_ms, framework::App& app,
                                    std::shared_ptr<transcription::TranscriptionManager>) override {
        log("notes " + std::to_string(audio.size()) + " bytes " + std::to_string(duration_ms) + "ms");
        run_flow(guard, app);
    }

    [[nodiscard]] std::vector<std::string> calls_copy() {
        std::lock_guard lock(m_log_mutex);
        return calls;
    }
    // The calls so far, forgotten here in the same step, so that none a task logs meanwhile is lost.
    [[nodiscard]] std::vector<std::string> take_calls() {
        std::lock_guard lock(m_log_mutex);
        return std::exchange(calls, {});
    }
    void log(std::string call) {
        std::lock_guard lock(m_log_mutex);
        calls.push_back(std::move(call));
    }

    // A stand-in for the managed TranscriptionManager: only its presence matters here.
    static inline const auto k_manager_owner = std::make_shared<int>(0);
    static inline const auto k_manager = std::shared_ptr<transcription::TranscriptionManager>(
        k_manager_owner, reinterpret_cast<transcription::TranscriptionManager*>(k_manager_owner.get()));

    bool audio_managed = true;
    bool manager_managed = true;
    bool native_enabled = true;
    bool authenticated = true;
    bool recording = false;
    std::optional<std::string> start_error;
    std::function<void()> on_start;  // runs inside the audio start, under the audio lock
    std::optional<std::string> save_error;
    hotkey::RecordingResult result{std::vector<std::uint8_t>(3200, 0), 1500, 16000, 1, true};
    std::optional<insertion::AppContext> context;
    std::optional<double> monitor_scale;
    std::expected<std::optional<platform::ForegroundWindow::Handle>, std::string> saved_window{std::nullopt};
    std::optional<framework::Point> position{framework::Point{760, 990}};
    Flow flow = Flow::Record;
    std::mutex audio_mutex;
    std::vector<std::string> calls;
    std::atomic<std::size_t> flows_done{0};  // recording flows run to their end

  private:
    void run_flow(const hotkey::FlowGuard& guard, framework::App& app) {
        if (flow == Flow::ThrowAtOnce) throw std::runtime_error("flow failed at once");
        if (flow == Flow::ThrowAfterWait) {
            // The continuation after a wait runs on another runtime thread, under the task's guard.
            app.runtime().after(std::chrono::milliseconds(5), guard.wrap([this] {
                log("after wait");
                throw std::runtime_error("flow failed after a wait");
            }));
            return;
        }
        log("flow done");
        flows_done.fetch_add(1);
    }
    std::mutex m_log_mutex;
};

// Manages the two hotkey states and services made of the fakes above.
struct FakeHotkeyServices {
    explicit FakeHotkeyServices(framework::App& app) {
        hotkey::manage_hotkey_states(app);
        services->shortcuts = registry;
        services->neighbours = neighbours;
        services->clock = clock;
        app.states().manage(services);
    }
    std::shared_ptr<FakeShortcutRegistry> registry = std::make_shared<FakeShortcutRegistry>();
    std::shared_ptr<FakeHotkeyNeighbours> neighbours = std::make_shared<FakeHotkeyNeighbours>();
    std::shared_ptr<FakeHotkeyClock> clock = std::make_shared<FakeHotkeyClock>();
    std::shared_ptr<hotkey::HotkeyServices> services = std::make_shared<hotkey::HotkeyServices>();
};

}  // namespace voxlane::test
