// voxlane-ipc: the program's set-up and command dispatcher without windows, driven line by line.
//
// Reads one call per line on standard input:  {"cmd":"db_get_setting","args":{"key":"k"},"window":"main"}
// ("args" defaults to {}, "window" to "main"; "bytes":true sends the call as a raw-bytes payload) and
// prints its reply as one line: {"ok":<value>} or {"err":"<text>"}. Each call is answered before the
// next line is read. Events the program sends to the pages are printed as lines of their own:
// {"event":"<name>","payload":<value>} with "window":"<label>" when sent to one window.
// Log records go to standard error (and the log file), as in the program.
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "framework/app.h"
#include "framework/ipc_router.h"
#include "shell/command/json_text.h"
#include "shell/invoke_handler.h"
#include "shell/logging.h"
#include "shell/setup.h"
#include "tools/headless_backend.h"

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

std::string ok_line(const std::string& value_text) { return "{\"ok\":" + value_text + "}"; }

std::string err_line(const std::string& text) {
    std::string out = "{\"err\":";
    command::append_string(out, text);
    out += "}";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    voxlane::shell::start_logging();

    voxlane::framework::App app(std::vector<std::string>(argv, argv + argc));
    voxlane::testing::HeadlessBackend backend(
        [](const std::string* label, std::string_view event, const std::string& payload) {
            std::string line = "{\"event\":";
            command::append_string(line, event);
            if (label) {
                line += ",\"window\":";
                command::append_string(line, *label);
            }
            line += ",\"payload\":" + payload + "}";
            print_line(line);
        },
        [](int code) {
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(code);
        });
    app.set_backend(&backend);

    std::expected<void, std::string> setup_result;
    backend.run_and_wait([&] { setup_result = voxlane::shell::setup(app); });
    if (!setup_result) {
        std::fprintf(stderr, "voxlane-ipc: set-up failed: %s\n", setup_result.error().c_str());
        app.set_backend(nullptr);
        return 1;
    }
    const auto handler = voxlane::shell::make_invoke_handler();

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        Json request = Json::parse(line, nullptr, false);
        if (request.is_discarded() || !request.is_object() || !request.contains("cmd") ||
            !request["cmd"].is_string()) {
            print_line(err_line("voxlane-ipc: a call is an object with a string \"cmd\""));
            continue;
        }
        voxlane::framework::Invocation call;
        call.command = request["cmd"].get<std::string>();
        call.window = request.value("window", std::string("main"));
        call.args = request.value("args", Json::object());
        call.bytes_payload = request.value("bytes", false);

        std::mutex done_mutex;
        std::condition_variable done_cv;
        bool done = false;
        auto finish = [&](std::string reply_line) {
            print_line(reply_line);
            std::lock_guard lock(done_mutex);
            done = true;
            done_cv.notify_all();
        };
        voxlane::framework::Reply reply(
            [finish](std::expected<Json, std::string> result) {
                finish(result ? ok_line(command::write_json(*result)) : err_line(result.error()));
            },
            [finish](std::expected<std::string, std::string> result) {
                finish(result ? ok_line(*result) : err_line(result.error()));
            });
        // The framework's own routing: plug-in names, the permission check, the not-found text.
        backend.post([&app, &handler, call = std::move(call), reply]() mutable {
            voxlane::framework::route_call(voxlane::framework::CallRoute{app, &handler, nullptr},
                                           std::move(call), reply);
        });
        std::unique_lock lock(done_mutex);
        done_cv.wait(lock, [&] { return done; });
    }
    // Calls still running on the loop end before the application goes away.
    backend.run_and_wait([] {});
    app.set_backend(nullptr);
    return 0;
}
