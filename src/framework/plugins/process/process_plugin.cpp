/*
 * Answers the page's exit and restart commands. Exit goes straight to app.exit(), while restart()
 * first spawns a new copy of the running executable and ends this process only once that has
 * worked. handle() stores the reply in m_ending before either step.
 */
#include "framework/plugins/process/process_plugin.h"

#include <spawn.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "framework/app.h"

extern char** environ;

namespace voxlane::framework::plugins {

std::expected<void, std::string> restart(App& app) {
    std::error_code ec;
    // The executable itself, not argv[0]: a relative or PATH-found name may no longer resolve the same.
    auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::unexpected("Could not restart: " + ec.message());
    std::vector<std::string> args = app.args();
    if (args.empty()) args.push_back(program.string());
    // argv points into the strings of args, so args must stay unchanged until posix_spawn() has
    // returned. The null ends the list.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The hooks finish before the new process exists; they have also run when the spawn then
    // fails.
    app.run_restart_hooks();
    pid_t pid = 0;
    if (int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ); rc != 0)
        return std::unexpected("Could not restart: " + std::string(std::strerror(rc)));
    app.exit(0);
    return {};
}

bool ProcessPlugin::handle(App& app, const Invocation& call, const Reply& reply) {
    if (call.command == "exit") {
        // A missing or non-integer code ends the program with 0.
        int code = 0;
        if (call.args.contains("code") && call.args["code"].is_number_integer())
            code = call.args["code"].get<int>();
        m_ending.push_back(reply);
        app.exit(code);
        return true;
    }
    if (call.command == "restart") {
        m_ending.push_back(reply);
        if (auto ok = restart(app); !ok) {
            // This process lives on, so the stored reply is dropped and the page gets the error.
            m_ending.pop_back();
            reply.err(ok.error());
        }
        return true;
    }
    return false;
}

std::unique_ptr<Plugin> make_process_plugin() { return std::make_unique<ProcessPlugin>(); }

}  // namespace voxlane::framework::plugins
