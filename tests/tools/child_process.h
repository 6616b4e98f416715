// A child process for tests: started with posix_spawn, its standard input and output on pipes,
// stopped with SIGTERM (then SIGKILL) when the object goes.
//
//   voxlane::testing::ChildProcess p({"/usr/bin/xdotool", "getactivewindow"});
//   auto line = p.read_line(std::chrono::seconds(5));
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace voxlane::testing {

class ChildProcess {
  public:
    // Starts argv[0] (searched in PATH when it holds no slash) with the test's environment.
    explicit ChildProcess(std::vector<std::string> argv) {
        int in_pipe[2], out_pipe[2];
        if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
        const int rc = posix_spawnp(&m_pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in_pipe[0]);
        ::close(out_pipe[1]);
        m_in = in_pipe[1];
        m_out = out_pipe[0];
        if (rc != 0) {
            m_pid = -1;
            throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
        }
    }

    ~ChildProcess() {
        close_input();
        stop();
        if (m_out >= 0) ::close(m_out);
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Runs a command to its end and returns its exit code and standard output.
    static std::pair<int, std::string> run(std::vector<std::string> argv) {
        ChildProcess p(std::move(argv));
        p.close_input();
        std::string out;
        char chunk[4096];
        for (ssize_t n; (n = ::read(p.m_out, chunk, sizeof chunk)) > 0;)
            out.append(chunk, static_cast<std::size_t>(n));
        return {p.wait(), out};
    }

    [[nodiscard]] pid_t pid() const { return m_pid; }

    // Writes a line to the child's standard input.
    void write_line(const std::string& line) {
        const std::string data = line + "\n";
        for (std::size_t off = 0; off < data.size();) {
            const ssize_t n = ::write(m_in, data.data() + off, data.size() - off);
            if (n <= 0) throw std::runtime_error("child input closed");
            off += static_cast<std::size_t>(n);
        }
    }

    void close_input() {
        if (m_in >= 0) ::close(m_in);
        m_in = -1;
    }

    // The next line of the child's standard output, or nothing at its end or after `timeout`.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (auto nl = m_buffer.find('\n'); nl != std::string::npos) {
                std::string line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd pfd{m_out, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char chunk[4096];
            const ssize_t n = ::read(m_out, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Waits for the child's end; returns its exit code (128 + signal when killed).
    int wait() {
        if (m_pid <= 0) return m_exit;
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return m_exit;
    }

    // SIGTERM, up to 5 s for the end, then SIGKILL. Returns the exit code.
    int stop() {
        if (m_pid <= 0) return m_exit;
        ::kill(m_pid, SIGTERM);
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return m_exit;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(m_pid, SIGKILL);
        return wait();
    }

  private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    int m_exit = -1;
    std::string m_buffer;
};

}  // namespace voxlane::testing
