/*
 * Runs the real program as a child process with a chosen environment and collects its standard
 * error for tests to search. The constructor spawns the child and starts a reader thread, which
 * appends to m_stderr under m_mutex and signals m_changed to wake waiting tests. The exit status
 * is collected through waitpid, and m_reaped then keeps the other methods away from the pid.
 */
#include "shell/support/running_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace voxlane::testing {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "voxlane-test.XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir() {
    // The filesystem calls report through ec instead of throwing from a destructor. Permissions
    // come back before increment enters a folder, as an unreadable one cannot be listed.
    std::error_code ec;
    // A test may have made folders read-only; give them back before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path RunningProgram::program_path() { return VOXLANE_PROGRAM_PATH; }

RunningProgram::RunningProgram(Options options) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv(*e);
        auto eq = kv.find('=');
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    // The accessibility bus only adds noise to standard error.
    env["NO_AT_BRIDGE"] = "1";
    // The program writes its log to standard error only when VOXLANE_LOG is set; the tests read it there.
    env.try_emplace("VOXLANE_LOG", "info");
    // Applied last, so a test can override the defaults above; an entry without a value removes
    // the variable, even an inherited one.
    for (auto& [k, v] : options.env) {
        if (v)
            env[k] = *v;
        else
            env.erase(k);
    }
    std::vector<std::string> env_strings;
    for (auto& [k, v] : env) env_strings.push_back(k + "=" + v);
    // Pointers are taken only once env_strings is complete, as growing that vector could move the
    // strings and leave them dangling.
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);

    // A wrapper comes first and gets the program path and arguments as its own. m_pid is then the
    // wrapper's process, so it must exec the program for signals and exit codes to be the
    // program's.
    std::vector<std::string> arg_strings = options.wrapper;
    arg_strings.push_back(program_path().string());
    arg_strings.insert(arg_strings.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (auto& s : arg_strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    if (options.working_dir) posix_spawn_file_actions_addchdir_np(&actions, options.working_dir->c_str());
    const int rc = ::posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        throw std::runtime_error("posix_spawn failed");
    }
    m_stderr_fd = fds[0];
    // Draining the pipe all the time keeps the child from blocking on a full one. The loop ends at
    // end of file, which needs every write end closed, including the parent's copy closed above.
    m_reader = std::thread([this] {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(m_stderr_fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            std::lock_guard lock(m_mutex);
            if (n <= 0) {
                m_eof = true;
                m_changed.notify_all();
                return;
            }
            m_stderr.append(buf, static_cast<std::size_t>(n));
            m_changed.notify_all();
        }
    });
}

RunningProgram::~RunningProgram() {
    stop();
    // The descriptor is closed only after the join, because the thread reads from it until end of
    // file.
    if (m_reader.joinable()) m_reader.join();
    if (m_stderr_fd >= 0) ::close(m_stderr_fd);
}

std::string RunningProgram::stderr_text() const {
    std::lock_guard lock(m_mutex);
    return m_stderr;
}

bool RunningProgram::wait_for_stderr(const std::string& text, std::chrono::milliseconds bound) const {
    std::unique_lock lock(m_mutex);
    // End of output also ends the wait, so a program that dies early does not use up the whole
    // bound; the second search tells a match from that.
    return m_changed.wait_for(lock, bound, [&] {
        return m_stderr.find(text) != std::string::npos || m_eof;
    }) && m_stderr.find(text) != std::string::npos;
}

std::optional<int> RunningProgram::wait_exit(std::chrono::milliseconds bound) {
    // A status can be collected only once, and the system may reuse the pid afterwards.
    if (m_reaped) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            m_reaped = true;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

bool RunningProgram::running() {
    if (m_reaped || m_pid <= 0) return false;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) != m_pid) return true;
    m_reaped = true;
    return false;
}

void RunningProgram::stop() {
    if (m_reaped || m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    // wait_exit is also empty when SIGTERM itself killed the process, so m_reaped decides whether
    // SIGKILL is still needed.
    if (!wait_exit(std::chrono::seconds(5)) && !m_reaped) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_reaped = true;
    }
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        // Tested before the deadline, so the condition runs at least once, even with a zero bound,
        // and again after the last sleep.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A final newline adds no empty last line: two lines that each end in a newline give two entries,
// and an empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace voxlane::testing
