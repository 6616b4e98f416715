// The application object: created once at start, passed down by reference. Holds the managed states,
// the event bus, the runtime, the plug-ins and access to the windows.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/context.h"
#include "framework/ipc.h"
#include "framework/plugin.h"
#include "framework/runtime.h"
#include "framework/state_registry.h"
#include "framework/window.h"

namespace voxlane::framework {

// What the running desktop provides to the App. The GTK implementation lives in the framework;
// tests and headless drivers supply their own.
class Backend {
  public:
    virtual ~Backend() = default;
    // Runs the task on the main thread, in posting order.
    virtual void post(std::function<void()> task) = 0;
    // Delivers an event to the webviews: every listening one, or only the window `label` when set.
    virtual void deliver_event(const std::string* label, std::string_view event,
                               const std::string& payload_json) = 0;
    // The same, handing the text over, for a backend that keeps it until the pages have it (the GTK
    // one does, without another copy of a payload that may be megabytes). By default deliver_event.
    virtual void deliver_event_owned(const std::string* label, std::string_view event, std::string payload_json) {
        deliver_event(label, event, payload_json);
    }
    virtual WindowSystem& windows() = 0;
    // Ends the main loop; the process exits with `code`.
    virtual void exit(int code) = 0;
};

// What happens to a window that the shell may react to.
struct WindowEvent {
    enum class Kind { Focused, CloseRequested };
    Kind kind = Kind::Focused;
    bool focused = false;  // for Focused: whether the window gained (true) or lost the keyboard focus
};

class App {
  public:
    using ListenerId = std::uint64_t;
    using Listener = std::function<void(const Json& payload)>;

    explicit App(std::vector<std::string> args = {});
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    [[nodiscard]] StateRegistry& states() { return m_states; }
    [[nodiscard]] Runtime& runtime() { return *m_runtime; }
    [[nodiscard]] const std::vector<std::string>& args() const { return m_args; }
    [[nodiscard]] const Context& context() const { return m_context; }
    void set_context(Context context) { m_context = std::move(context); }

    void set_backend(Backend* backend) { m_backend = backend; }
    [[nodiscard]] Backend* backend() const { return m_backend; }
    // The window system, or null when no backend is attached.
    [[nodiscard]] WindowSystem* windows() const;
    // Shortcut for windows()->find(label); null when absent.
    [[nodiscard]] Window* window(std::string_view label) const;

    // Event names are letters, digits and "-/:_"; anything else is dropped with a warning.
    // Safe from any thread. Reaches native listeners and every listening webview; the pages get the
    // payload as json_output_text writes it (a byte string as the list of its bytes), its members in
    // the order they were added: build a payload as an ordered_json in the order its record lists
    // them (a Json converts, with its members sorted by name).
    void emit(std::string_view event, const OrderedJson& payload);
    void emit_to(std::string_view label, std::string_view event, const OrderedJson& payload);
    // Like emit, for a payload already written as compact JSON text, where the key order is part of
    // the format (records in declaration order). Native listeners get it parsed.
    void emit_json_text(std::string_view event, std::string payload_json);
    ListenerId listen(std::string event, Listener listener);
    void unlisten(ListenerId id);

    // Window events of the window `label`, on the main thread. A handler returning true for
    // CloseRequested keeps the window open (the shell hides it instead); without such a handler the
    // window is destroyed, and the loop ends when no window is left.
    using WindowEventHandler = std::function<bool(const WindowEvent& event)>;
    void on_window_event(std::string label, WindowEventHandler handler);
    // Runs the handlers of `label`; returns whether one asked to prevent the default.
    [[nodiscard]] bool dispatch_window_event(std::string_view label, const WindowEvent& event);

    // Runs the task on the main thread (inline when no backend is attached).
    void post(std::function<void()> task);
    void exit(int code);

    // What must still happen when the process ends without returning from the main loop (the
    // display connection lost): run in order of registration, on whichever thread found the loss.
    void on_abrupt_exit(std::function<void()> hook);
    void run_abrupt_exit_hooks();

    // What must happen before a restart starts the next process (it gives up what that one takes).
    void on_restart(std::function<void()> hook);
    void run_restart_hooks();

    void add_plugin(std::unique_ptr<Plugin> plugin);
    [[nodiscard]] Plugin* plugin(std::string_view name) const;
    [[nodiscard]] const std::vector<std::unique_ptr<Plugin>>& plugins() const { return m_plugins; }

    [[nodiscard]] static bool is_valid_event_name(std::string_view event);

  private:
    // Calls the native listeners of `event` with the payload, built only when one listens.
    void notify_listeners(std::string_view event, const std::function<Json()>& payload);
    struct Listeners;
    std::vector<std::string> m_args;
    Context m_context;
    StateRegistry m_states;
    std::unique_ptr<Runtime> m_runtime;
    std::unique_ptr<Listeners> m_listeners;
    std::vector<std::unique_ptr<Plugin>> m_plugins;
    Backend* m_backend = nullptr;
    std::mutex m_exit_hooks_mutex;
    std::vector<std::function<void()>> m_exit_hooks;
    std::vector<std::function<void()>> m_restart_hooks;  // main thread only
};

// What the process does once its display connection is lost (Xlib's handler, on whichever thread
// found the loss): logs "[Init] the display connection was lost", runs the abrupt-exit steps for at
// most 5 seconds ("[Init] exit steps still running after 5s: ending without them"), writes out what
// the loggers hold and ends with exit code 1. A second thread that finds the loss waits for the end.
[[noreturn]] void end_after_display_loss(App& app);

// Builds and runs the desktop application: plug-ins in order, the command handler, the set-up hook,
// the windows from the context's records, then the GTK main loop. Returns the process exit code.
class AppBuilder {
  public:
    using SetupHook = std::function<std::expected<void, std::string>(App&)>;

    AppBuilder& plugin(std::unique_ptr<Plugin> plugin);
    AppBuilder& invoke_handler(CommandHandler handler);
    AppBuilder& setup(SetupHook hook);
    AppBuilder& automation(bool enabled);
    // Creates the windows, runs the set-up hook (a failure is fatal: logged, exit code 1), then the
    // main loop.
    int run(App& app, Context context);

  private:
    std::vector<std::unique_ptr<Plugin>> m_plugins;
    CommandHandler m_handler;
    SetupHook m_setup;
    bool m_automation = false;
};

}  // namespace voxlane::framework
