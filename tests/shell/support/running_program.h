// The real program, started for one test: its standard error is collected, conditions on it are
// awaited with generous bounds, and it is stopped by its process id.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace voxlane::testing {

// A fresh folder under the system's temporary folder, removed when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

class RunningProgram {
  public:
    struct Options {
        // Set (value) or removed (nullopt) on top of the test's own environment.
        std::map<std::string, std::optional<std::string>> env;
        std::vector<std::string> args;
        std::optional<std::filesystem::path> working_dir;
        // A command that execs the program (its path and `args` follow), e.g. {"unshare", "--mount", ...}.
        std::vector<std::string> wrapper;
    };

    explicit RunningProgram(Options options);
    ~RunningProgram();  // stops the program when it still runs
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    [[nodiscard]] static std::filesystem::path program_path();

    [[nodiscard]] pid_t pid() const { return m_pid; }
    // Everything written to standard error so far.
    [[nodiscard]] std::string stderr_text() const;
    // Waits until standard error holds `text`; false after the bound.
    [[nodiscard]] bool wait_for_stderr(const std::string& text,
                                       std::chrono::milliseconds bound = std::chrono::seconds(30)) const;
    // Waits for the program to end by itself; its exit code, or none after the bound or on a signal.
    [[nodiscard]] std::optional<int> wait_exit(std::chrono::milliseconds bound = std::chrono::seconds(30));
    // Whether the program has not ended (by itself or by a signal), asked now.
    [[nodiscard]] bool running();
    // Ends the program (SIGTERM, then SIGKILL) and reaps it.
    void stop();

  private:
    pid_t m_pid = -1;
    int m_stderr_fd = -1;
    bool m_reaped = false;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::string m_stderr;
    bool m_eof = false;
};

// Waits until `condition` holds, checking every 50 ms; false after the bound.
[[nodiscard]] bool eventually(const std::function<bool()>& condition,
                              std::chrono::milliseconds bound = std::chrono::seconds(30));

// The whole content of a file ("" when it cannot be read).
[[nodiscard]] std::string read_file(const std::filesystem::path& path);

// The lines of a text, without their line feeds.
[[nodiscard]] std::vector<std::string> lines_of(const std::string& text);

}  // namespace voxlane::testing
