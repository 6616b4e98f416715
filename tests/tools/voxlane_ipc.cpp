// voxlane-ipc: the program's windows, set-up and command dispatcher, driven line by line from
// standard input instead of from the pages. Runs in the test desktop (scripts/test-env).
//
// Reads one call per line:  {"cmd":"db_get_setting","args":{"key":"k"},"window":"main"}
// ("args" defaults to {}, "window" to "main"; "bytes":true sends the call as a raw-bytes payload) and
// prints its reply as one line: {"ok":<value>} or {"err":"<text>"}. Each call is answered before the
// next line is read. Events the program sends to the pages are printed as lines of their own:
// {"event":"<name>","payload":<value>} with "window":"<label>" when sent to one window.
// Log records go to standard error (and the log file), as in the program. The end of the input ends
// the program with exit code 0; a command that ends the program ends the driver with its code.
#include <gtk/gtk.h>
#include <spdlog/spdlog.h>

#include <condition_variable>
#include <cstdio>
#include <future>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "config/app_context.h"
#include "framework/app.h"
#include "framework/gtk_desktop.h"
#include "framework/ipc_router.h"
#include "framework/json_input.h"
#include "framework/plugins/global_shortcut/global_shortcut_plugin.h"
#include "shell/big_stack_thread.h"
#include "shell/command/json_text.h"
#include "shell/invoke_handler.h"
#include "shell/logging.h"
#include "shell/setup.h"

namespace {

using voxlane::framework::Json;
namespace command = voxlane::shell::command;

std::mutex g_out_mutex;

void print_line(const std::string& line) {
    std::lock_guard lock(g_out_mutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string err_line(const std::string& text) {
    std::string out = "{\"err\":";
    command::append_string(out, text);
    out += "}";
    return out;
}

// The desktop as the application sees it, with every event also printed for the test.
class PrintingBackend : public voxlane::framework::Backend {
public:
    explicit PrintingBackend(voxlane::framework::GtkDesktop& desktop) : m_desktop(desktop) {}
    void post(std::function<void()> task) override { m_desktop.post(std::move(task)); }
    void deliver_event(const std::string* label, std::string_view event, const std::string& payload) override {
        std::string line = "{\"event\":";
        command::append_string(line, event);
        if (label) {
            line += ",\"window\":";
            command::append_string(line, *label);
        }
        line += ",\"payload\":" + payload + "}";
        print_line(line);
        m_desktop.deliver_event(label, event, payload);
    }
    voxlane::framework::WindowSystem& windows() override { return m_desktop.windows(); }
    void exit(int code) override { m_desktop.exit(code); }

private:
    voxlane::framework::GtkDesktop& m_desktop;
};

// Sends one call to the main loop and waits for its reply line.
void run_call(voxlane::framework::Backend& backend, voxlane::framework::App& app,
              const voxlane::framework::CommandHandler& handler, const std::string& line) {
    auto parsed = voxlane::framework::parse_call_input(line);
    if (!parsed && parsed.error() == voxlane::framework::json_too_deep_text()) {
        print_line(err_line("voxlane-ipc: the call is " + parsed.error()));
        return;
    }
    if (!parsed && parsed.error().starts_with("duplicate key")) {
        print_line(err_line("voxlane-ipc: the call has a " + parsed.error()));
        return;
    }
    Json request = parsed ? std::move(*parsed) : Json();
    if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
        print_line(err_line("voxlane-ipc: a call is an object with a string \"cmd\""));
        return;
    }
    voxlane::framework::Invocation call;
    call.command = request["cmd"].get<std::string>();
    call.window = request.value("window", std::string("main"));
    // Moved, not copied: the arguments are the caller's document.
    if (auto it = request.find("args"); it != request.end()) {
        call.args = std::move(*it);
    } else {
        call.args = Json::object();
    }
    call.bytes_payload = request.value("bytes", false);

    auto done_mutex = std::make_shared<std::mutex>();
    auto done_cv = std::make_shared<std::condition_variable>();
    auto done = std::make_shared<bool>(false);
    auto finish = [done_mutex, done_cv, done](const std::string& reply_line) {
        print_line(reply_line);
        std::lock_guard lock(*done_mutex);
        *done = true;
        done_cv->notify_all();
    };
    voxlane::framework::Reply reply(
        [finish](std::expected<Json, std::string> result) {
            finish(result ? "{\"ok\":" + command::write_json(*result) + "}" : err_line(result.error()));
        },
        [finish](std::expected<std::string, std::string> result) {
            finish(result ? "{\"ok\":" + *result + "}" : err_line(result.error()));
        });
    // The framework's own routing: plug-in names, the permission check, the not-found text.
    backend.post([&app, &handler, call = std::move(call), reply]() mutable {
        voxlane::framework::route_call(voxlane::framework::CallRoute{app, &handler, nullptr}, std::move(call), reply);
    });
    std::unique_lock lock(*done_mutex);
    done_cv->wait(lock, [&] { return *done; });
}

// The windows that start visible are shown once their page has loaded (or after a fallback), and the
// window manager gives the focus to the one that asks for it some time after that. A test could
// otherwise make its own window active before ours map and take the focus from it: the first call is
// read once they are shown, the focused one has the focus (or 3 s have passed), and their requests
// have reached the X server.
void wait_for_start_windows(voxlane::framework::App& app, PrintingBackend& backend) {
    using clock = std::chrono::steady_clock;
    const auto started = clock::now();
    std::optional<clock::time_point> shown_at;
    for (;;) {
        bool shown = true;
        bool focused = true;
        for (const auto& record : app.context().windows) {
            const auto* window = app.window(record.label);
            if (!record.visible || !window) continue;
            shown = shown && window->is_visible();
            focused = focused && (!record.focus || window->is_focused());
        }
        const auto now = clock::now();
        if (shown && !shown_at) shown_at = now;
        if (shown && (focused || now - *shown_at > std::chrono::seconds(3))) break;
        if (now - started > std::chrono::seconds(20)) {
            spdlog::warn("voxlane-ipc: the program's windows were not shown in 20 s");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::promise<void> synced;
    backend.post([&] {
        gdk_display_sync(gdk_display_get_default());
        synced.set_value();
    });
    synced.get_future().wait();
}

[[noreturn]] void end_process(int code) {
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
    std::fflush(stdout);
    std::fflush(stderr);
    // Worker threads and the stdin reader may still be running; nothing else needs to be torn down.
    std::_Exit(code);
}

}  // namespace

int main(int argc, char** argv) {
    voxlane::shell::start_logging();
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "voxlane-ipc: cannot open the display (run it inside scripts/test-env)\n");
        return 1;
    }

    // The application context holds deep constant tables: built on a large stack, as the program does.
    std::optional<voxlane::framework::Context> context;
    if (!voxlane::shell::run_on_thread_with_stack(8 * 1024 * 1024,
                                                  [&] { context = voxlane::config::build_app_context(); }) ||
        !context) {
        std::fprintf(stderr, "voxlane-ipc: cannot build the application context\n");
        return 1;
    }

    // Leaked on purpose, like the program's desktop: tasks may still reach them until the process ends.
    auto* app = new voxlane::framework::App(std::vector<std::string>(argv, argv + argc));
    app->set_context(std::move(*context));
    const auto handler = voxlane::shell::make_invoke_handler();
    auto* desktop = new voxlane::framework::GtkDesktop(*app, {handler, false});
    auto* backend = new PrintingBackend(*desktop);
    app->set_backend(backend);
    if (auto created = desktop->create_windows(); !created) {
        std::fprintf(stderr, "voxlane-ipc: %s\n", created.error().c_str());
        return 1;
    }
    // The plug-in the hotkey commands register their chords with, as in the program.
    app->add_plugin(voxlane::framework::plugins::make_global_shortcut_plugin());
    for (const auto& plugin : app->plugins()) plugin->initialize(*app);
    if (auto ready = voxlane::shell::setup(*app); !ready) {
        std::fprintf(stderr, "voxlane-ipc: set-up failed: %s\n", ready.error().c_str());
        end_process(1);
    }

    std::thread([app, backend, &handler] {
        wait_for_start_windows(*app, *backend);
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            run_call(*backend, *app, handler, line);
        }
        backend->exit(0);
    }).detach();

    end_process(desktop->run());
}
