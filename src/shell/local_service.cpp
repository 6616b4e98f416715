/*
 * Finds out whether the build's loopback service is running, starts it as a child process when it
 * is not, and ends that child again. start_when_missing takes the port from the configured base
 * URL, probes it, forks the command and then polls both the port and the child until one of them
 * settles the outcome. The LocalService object owns the process id from just after the fork, so an
 * early return also stops the child. An id of -1 means that there is nothing left to stop or reap.
 */
#include "shell/local_service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <chrono>
#include <thread>
#include <vector>

#include "config/content_security_policy.h"
#include "framework/log.h"
#include "platform/known_folders.h"
#include "shell/logging.h"

namespace voxlane::shell {

namespace {
// Node's start and the recogniser's check take a few seconds on a busy machine.
constexpr auto k_ready_bound = std::chrono::seconds(60);
// Bounds only the polite part of stop(); after it comes SIGKILL.
constexpr auto k_stop_bound = std::chrono::seconds(5);
// Pause between two looks at the port or the child; a start that uses its whole 60 s makes about
// 1200 of them.
constexpr auto k_poll = std::chrono::milliseconds(50);
// One line for the person at the terminal (the program's own log goes to its file).
void tell(const std::string& line) {
    const std::string text = line + "\n";
    std::string_view rest = text;
    // A write may take only part of the text, so the rest is sent in further rounds. Any failure
    // but an interruption drops the line: it is information only, and the start goes on.
    while (!rest.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Turns a waitpid status into words: a child that left with _exit(127) gives "exit code 127", one
// ended by SIGKILL gives "signal 9".
std::string exit_text(int status) {
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// Starts `argv` with the terminal's standard error and no input; -1 when it cannot fork.
pid_t spawn_service(const std::vector<std::string>& args) {
    // Built before the fork, because allocating in the child could hang on a lock that another
    // thread held at that moment. The pointers borrow from args, which outlives the exec.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int err_fd = terminal_fd();
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec. The service ends with this process however it
        // ends (a crash, a lost display), not only through stop().
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal will come; the child then has
        // another parent than the id read before the fork, and leaves by itself.
        if (::getppid() != parent) ::_exit(1);
        // The copy made by dup2 does not inherit close-on-exec, so standard input stays open
        // across the exec while null_fd itself goes away.
        if (null_fd >= 0) ::dup2(null_fd, STDIN_FILENO);
        if (err_fd != STDERR_FILENO) ::dup2(err_fd, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        constexpr char failed[] = "Voxlane: cannot run the local service's command\n";
        (void)!::write(STDERR_FILENO, failed, sizeof failed - 1);
        ::_exit(127);
    }
    if (null_fd >= 0) ::close(null_fd);
    return pid;
}
}  // namespace

std::optional<std::uint16_t> local_service_port(std::string_view base_url) {
    constexpr std::string_view prefix = "http://127.0.0.1:";
    if (!base_url.starts_with(prefix)) return std::nullopt;
    base_url.remove_prefix(prefix.size());
    if (base_url.ends_with('/')) base_url.remove_suffix(1);
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(base_url.data(), base_url.data() + base_url.size(), port);
    // The number must fill the whole remainder, so "47480/api" is refused, as is an empty port.
    // Parsing into a wider type lets 65536 be read and then refused by range instead of wrapping
    // to 0.
    if (ec != std::errc() || end != base_url.data() + base_url.size() || port == 0 || port > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

// Only the connection is tested: nothing is sent, and the socket is closed at once. Failing to get
// a socket counts as no answer.
bool loopback_port_answers(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On loopback a connect is answered at once: accepted, or refused when nothing listens.
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    ::close(fd);
    return rc == 0;
}

// Blocks the calling thread until the service answers, its process ends or the time runs out. The
// data folder is passed as a path only; it is not created here.
std::unique_ptr<LocalService> LocalService::start_when_missing(std::string_view command) {
    if (command.empty()) return nullptr;
    auto log = log::module("local_service");
    const auto port = local_service_port(config::k_api_base_url);
    if (!port) return nullptr;
    const std::string url = "http://127.0.0.1:" + std::to_string(*port);
    if (loopback_port_answers(*port)) {
        log->info("[LocalService] A service already answers at {}; starting none", url);
        return nullptr;
    }
    const auto data_home = platform::local_data_dir();
    if (!data_home) {
        log->error("[LocalService] Cannot start the local service: {}", data_home.error());
        return nullptr;
    }
    const auto dir = *data_home / "Voxlane" / "local-service";

    const pid_t pid = spawn_service({std::string(command), "--data", dir.string(), "--port", std::to_string(*port)});
    if (pid < 0) {
        const std::string why = std::strerror(errno);
        log->error("[LocalService] Cannot start the local service: {}", why);
        tell("Voxlane could not start its local service (" + why + ").");
        return nullptr;
    }
    // Takes ownership before the first wait, so that each return below either hands the child on
    // or stops it.
    auto service = std::make_unique<LocalService>(pid, *port);
    // A steady clock, so that setting the system time neither shortens nor stretches the wait.
    const auto deadline = std::chrono::steady_clock::now() + k_ready_bound;
    while (!loopback_port_answers(*port)) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            // This waitpid has already reaped the child. Its id may be given to another process,
            // so the destructor must not signal it.
            service->m_pid = -1;
            log->error("[LocalService] The local service ended before it answered ({})", exit_text(status));
            tell("Voxlane's local service ended before it answered (" + exit_text(status) +
                 "); see its lines above.");
            return nullptr;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            log->error("[LocalService] The local service did not answer at {} within {} s", url,
                       std::chrono::duration_cast<std::chrono::seconds>(k_ready_bound).count());
            tell("Voxlane's local service did not answer at " + url + "; it was stopped.");
            return nullptr;  // the destructor stops it
        }
        std::this_thread::sleep_for(k_poll);
    }
    log->info("[LocalService] Started the local service at {} (process {})", url, pid);
    tell("Voxlane's local service (" + url + ") keeps its data in " + dir.string() +
         "; the codes it mails appear in this terminal.");
    return service;
}

void LocalService::stop() {
    if (m_pid <= 0) return;
    const pid_t pid = m_pid;
    // Cleared before the signal, so that the destructor, running after an explicit stop(), returns
    // at the check above.
    m_pid = -1;
    ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + k_stop_bound;
    int status = 0;
    // Zero means that the child is still running. Its own id means that it has ended and is
    // reaped, and an error also ends the loop, since there is then no child to wait for.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // SIGKILL cannot be caught or ignored, so the wait after it may block; it also reaps
            // the child, which would otherwise remain as a zombie.
            log::module("local_service")->warn("[LocalService] The local service did not end; killing it");
            ::kill(pid, SIGKILL);
            (void)::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(k_poll);
    }
    log::module("local_service")->info("[LocalService] The local service at port {} stopped", m_port);
}

}  // namespace voxlane::shell
