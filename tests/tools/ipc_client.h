// Talks to a voxlane-ipc process from a test: one call, one reply, events collected on the side.
//
//   voxlane::testing::IpcClient ipc({{"XDG_DATA_HOME", dir}});
//   auto r = ipc.call("db_get_setting", {{"key", "theme"}});
//   EXPECT_EQ(r.err, std::nullopt);  EXPECT_EQ(r.text, "null");
//
// Link the test with voxlane_ipc_client (CMake), which builds the driver and gives its path.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace voxlane::testing {

struct IpcReply {
    std::optional<std::string> text;  // the ok value as the driver wrote it (compact JSON)
    std::optional<std::string> err;   // the error text
    [[nodiscard]] bool ok() const { return text.has_value(); }
    // The ok value parsed (null when the call failed).
    [[nodiscard]] nlohmann::json value() const {
        return text ? nlohmann::json::parse(*text) : nlohmann::json();
    }
};

struct IpcEvent {
    std::string name;
    std::optional<std::string> window;
    nlohmann::json payload;
};

class IpcClient {
  public:
    using Env = std::vector<std::pair<std::string, std::string>>;

    // Starts voxlane-ipc with the test's environment plus `env` (set or replaced) and `args`.
    explicit IpcClient(const Env& env = {}, std::vector<std::string> args = {}) {
        int in_pipe[2], out_pipe[2], err_pipe[2];
        if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
            pipe2(err_pipe, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        std::map<std::string, std::string> vars;
        for (char** e = environ; *e; ++e) {
            std::string kv(*e);
            auto eq = kv.find('=');
            if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        for (const auto& [k, v] : env) vars[k] = v;
        std::vector<std::string> env_strings;
        for (const auto& [k, v] : vars) env_strings.push_back(k + "=" + v);
        std::vector<char*> envp;
        for (auto& s : env_strings) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string path = VOXLANE_IPC_PATH;
        std::vector<std::string> argv_strings{path};
        for (auto& a : args) argv_strings.push_back(std::move(a));
        std::vector<char*> argv;
        for (auto& s : argv_strings) argv.push_back(s.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
        const int rc = posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(in_pipe[0]);
        ::close(out_pipe[1]);
        ::close(err_pipe[1]);
        m_in = in_pipe[1];
        m_out = out_pipe[0];
        m_err = err_pipe[0];
        if (rc != 0) throw std::runtime_error(std::string("cannot start voxlane-ipc: ") + std::strerror(rc));
        m_err_reader = std::thread([this] { drain_stderr(); });
    }

    ~IpcClient() {
        close_input();
        if (m_pid > 0 && !wait_exit(std::chrono::seconds(20))) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_err_reader.joinable()) m_err_reader.join();
        if (m_out >= 0) ::close(m_out);
        if (m_err >= 0) ::close(m_err);
    }

    IpcClient(const IpcClient&) = delete;
    IpcClient& operator=(const IpcClient&) = delete;

    // Sends one call and waits (up to `timeout`) for its reply; events met on the way are kept.
    // A driver that ends or stays silent gives err "voxlane-ipc: no reply".
    IpcReply call(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object(),
                  const std::string& window = "main",
                  std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        nlohmann::json request = {{"cmd", cmd}, {"args", args}, {"window", window}};
        return call_raw(request.dump(), timeout);
    }

    // Sends one line as it is (for malformed or bytes-payload calls) and waits for its reply.
    IpcReply call_raw(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        std::string data = line + "\n";
        const char* p = data.data();
        std::size_t left = data.size();
        while (left > 0) {
            ssize_t n = ::write(m_in, p, left);
            if (n <= 0) return {std::nullopt, "voxlane-ipc: no reply"};
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            auto next = read_line(deadline);
            if (!next) return {std::nullopt, "voxlane-ipc: no reply"};
            auto parsed = nlohmann::json::parse(*next, nullptr, false);
            if (parsed.is_object() && parsed.contains("event")) {
                IpcEvent event{parsed["event"].get<std::string>(), std::nullopt, parsed["payload"]};
                if (parsed.contains("window")) event.window = parsed["window"].get<std::string>();
                std::lock_guard lock(m_mutex);
                m_events.push_back(std::move(event));
                continue;
            }
            if (parsed.is_object() && parsed.contains("err"))
                return {std::nullopt, parsed["err"].get<std::string>()};
            // The ok value is cut out of the line as written, to keep its exact text.
            constexpr std::string_view prefix = "{\"ok\":";
            if (next->starts_with(prefix) && next->ends_with("}"))
                return {next->substr(prefix.size(), next->size() - prefix.size() - 1), std::nullopt};
            return {std::nullopt, "voxlane-ipc: unreadable line: " + *next};
        }
    }

    // The events received so far.
    [[nodiscard]] std::vector<IpcEvent> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    // Everything the driver wrote to standard error so far (its log records).
    [[nodiscard]] std::string stderr_text() const {
        std::lock_guard lock(m_mutex);
        return m_stderr;
    }

    // Waits until standard error contains `text`.
    bool wait_for_stderr(const std::string& text,
                         std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        std::unique_lock lock(m_mutex);
        return m_stderr_cv.wait_for(lock, timeout, [&] { return m_stderr.find(text) != std::string::npos; });
    }

    // Closes the driver's input; it then finishes its calls and exits.
    void close_input() {
        if (m_in >= 0) {
            ::close(m_in);
            m_in = -1;
        }
    }

    // Waits for the driver to exit; returns false on timeout. The exit code is kept in exit_code().
    bool wait_exit(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (m_pid > 0) {
            int status = 0;
            pid_t r = ::waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                m_exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                m_pid = -1;
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    [[nodiscard]] std::optional<int> exit_code() const { return m_exit_code; }

  private:
    std::optional<std::string> read_line(std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            auto nl = m_buffer.find('\n');
            if (nl != std::string::npos) {
                std::string line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd pfd{m_out, POLLIN, 0};
            if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char chunk[4096];
            ssize_t n = ::read(m_out, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    void drain_stderr() {
        char chunk[4096];
        for (;;) {
            ssize_t n = ::read(m_err, chunk, sizeof chunk);
            if (n <= 0) return;
            std::lock_guard lock(m_mutex);
            m_stderr.append(chunk, static_cast<std::size_t>(n));
            m_stderr_cv.notify_all();
        }
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_buffer;
    mutable std::mutex m_mutex;
    std::condition_variable m_stderr_cv;
    std::string m_stderr;
    std::vector<IpcEvent> m_events;
    std::optional<int> m_exit_code;
    std::thread m_err_reader;
};

}  // namespace voxlane::testing
