// The log as the real program writes it: standard error and the log file under the local data folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "shell/support/running_program.h"

namespace voxlane::testing {
namespace {

namespace fs = std::filesystem;

const std::regex k_record(
    R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (ERROR|WARN|INFO|DEBUG|TRACE) (voxlane_desktop_lib(::\w+)*)?\] .*$)");

// The last records of start-up: set-up has run and the system warm-up has finished.
constexpr const char* k_started = "[Init] Keyboard capture deferred until permissions are granted";
constexpr const char* k_warmed = "[Warmup] System warmup complete in ";

class Logging : public ::testing::Test {
  protected:
    TempDir m_dir;
    fs::path data_home() const { return m_dir.path() / "data"; }
    fs::path log_file() const { return data_home() / "Voxlane" / "logs" / "voxlane.log"; }

    // Starts the program, waits until start-up is over, stops it and answers its standard error.
    std::string run_once(std::map<std::string, std::optional<std::string>> env = {},
                         std::vector<std::string> wrapper = {}) {
        env.emplace("XDG_DATA_HOME", data_home().string());
        // Set, so that the records reach standard error as well as the file.
        env.emplace("VOXLANE_LOG", "info");
        RunningProgram program({.env = env, .wrapper = wrapper});
        EXPECT_TRUE(program.wait_for_stderr(k_started)) << program.stderr_text();
        EXPECT_TRUE(program.wait_for_stderr(k_warmed)) << program.stderr_text();
        program.stop();
        return program.stderr_text();
    }

    void write_file_of_size(std::uintmax_t size) {
        fs::create_directories(log_file().parent_path());
        std::ofstream(log_file(), std::ios::binary) << std::string(size, 'x');
    }
};

TEST_F(Logging, EveryRecordFollowsTheLayout) {
    // GLib's own debug messages carry no module path.
    const auto err = run_once({{"VOXLANE_LOG", "debug"}, {"G_MESSAGES_DEBUG", "all"}});
    const auto err_lines = lines_of(err);
    ASSERT_FALSE(err_lines.empty());
    EXPECT_EQ(err_lines.front(), "Release build - using production API URLs");

    const auto file_lines = lines_of(read_file(log_file()));
    ASSERT_FALSE(file_lines.empty());
    EXPECT_EQ(file_lines.front().substr(26), "INFO voxlane_desktop_lib] Log file: " + log_file().string());
    bool without_module = false;
    for (const auto& line : file_lines) {
        EXPECT_TRUE(std::regex_match(line, k_record)) << line;
        without_module |= std::regex_search(line, std::regex(R"(^\[\S+ DEBUG \] GLib)"));
    }
    EXPECT_TRUE(without_module) << "no record without a module path";
    // Set-up starts the upload retry queue.
    EXPECT_NE(err.find("INFO voxlane_desktop_lib::audio_persistence] [AudioPersistence] Retry queue started "
                       "(every 60s)\n"),
              std::string::npos);
    // Standard error carries the same lines (other processes of the desktop write there too).
    for (const auto& line : file_lines) EXPECT_NE(err.find(line + "\n"), std::string::npos) << line;
}

TEST_F(Logging, FilterComesFromTheEnvironment) {
    constexpr const char* log_file_record = "INFO voxlane_desktop_lib] Log file: ";
    constexpr const char* glib_debug = " DEBUG ] GLib";
    // Each absent record is written before the awaited one, so waiting for the latter proves the absence.
    struct Case {
        std::optional<std::string> spec;
        const char* awaited;
        std::vector<const char*> present, absent;
    } cases[] = {
        {std::nullopt, k_started, {log_file_record}, {glib_debug}},
        {"debug", k_started, {log_file_record, glib_debug}, {}},
        {"DEBUG", k_started, {glib_debug}, {}},
        {"warn,voxlane_desktop_lib::warmup=info", k_warmed, {}, {log_file_record, glib_debug}},
        {"error,voxlane_desktop_lib=info", k_started, {log_file_record}, {glib_debug}},
        {"voxlane_desktop_lib::warmup", k_warmed, {}, {log_file_record, glib_debug}},
    };
    for (const auto& c : cases) {
        const std::string spec = c.spec.value_or("(unset)");
        fs::remove_all(data_home());
        RunningProgram program({.env = {{"XDG_DATA_HOME", data_home().string()},
                                        {"VOXLANE_LOG", c.spec},
                                        {"G_MESSAGES_DEBUG", "all"}}});
        EXPECT_TRUE(eventually([&] { return read_file(log_file()).find(c.awaited) != std::string::npos; }))
            << spec << "\n" << program.stderr_text();
        program.stop();
        const auto log = read_file(log_file());
        for (const char* text : c.present)
            EXPECT_NE(log.find(text), std::string::npos) << spec << ": " << text;
        for (const char* text : c.absent)
            EXPECT_EQ(log.find(text), std::string::npos) << spec << ": " << text;
    }
}

// Started from a terminal without VOXLANE_LOG, the program leaves the terminal to what a person reads:
// the records go to the file alone, and so does whatever else writes to standard error (GLib's
// messages, WebKit's helper processes); an error that ends the start is still shown.
TEST_F(Logging, WithoutTheVariableTheTerminalGetsErrorsOnly) {
    {
        RunningProgram program({.env = {{"XDG_DATA_HOME", data_home().string()},
                                        {"VOXLANE_LOG", std::nullopt},
                                        {"G_MESSAGES_DEBUG", "all"}}});
        EXPECT_TRUE(eventually([&] { return read_file(log_file()).find(k_warmed) != std::string::npos; }))
            << program.stderr_text();
        program.stop();
        EXPECT_EQ(lines_of(program.stderr_text()), std::vector<std::string>{"Release build - using production API URLs"});
        const auto log = read_file(log_file());
        EXPECT_NE(log.find("INFO voxlane_desktop_lib] Log file: "), std::string::npos);
        EXPECT_NE(log.find(k_started), std::string::npos);
    }
    fs::remove_all(data_home());
    // A folder where the database file belongs cannot be opened as a database.
    fs::create_directories(data_home() / "com.voxlane.desktop" / "voxlane.db");
    RunningProgram failing({.env = {{"XDG_DATA_HOME", data_home().string()}, {"VOXLANE_LOG", std::nullopt}}});
    EXPECT_EQ(failing.wait_exit(), 101);
    const auto err = failing.stderr_text();
    EXPECT_NE(err.find("ERROR voxlane_desktop_lib] Failed to initialize database: "), std::string::npos) << err;
    EXPECT_EQ(err.find("INFO "), std::string::npos) << err;
    EXPECT_NE(read_file(log_file()).find("] Failed to initialize database: "), std::string::npos);
}

// The log names the applications and window titles dictated into: its folders are the user's alone,
// also when an earlier run made them readable by others.
TEST_F(Logging, LogFoldersArePrivate) {
    const auto voxlane = data_home() / "Voxlane";
    for (const bool existed : {false, true}) {
        fs::remove_all(data_home());
        if (existed) {
            fs::create_directories(voxlane / "logs");
            for (const auto& dir : {voxlane, voxlane / "logs"})
                fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
        }
        (void)run_once();
        for (const auto& dir : {voxlane, voxlane / "logs"})
            EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all)
                << dir << (existed ? " (there before)" : "");
        EXPECT_TRUE(fs::exists(log_file()));
    }
}

TEST_F(Logging, FileOverFiveMebibytesIsEmptiedAtStart) {
    constexpr std::uintmax_t limit = 5'242'880;
    write_file_of_size(limit);
    (void)run_once();
    auto kept = read_file(log_file());
    EXPECT_GT(kept.size(), limit);
    EXPECT_EQ(kept.find_first_not_of('x'), limit);
    EXPECT_EQ(kept.substr(limit, 1), "[");

    write_file_of_size(limit + 1);
    (void)run_once();
    auto emptied = read_file(log_file());
    EXPECT_LT(emptied.size(), 100'000u);
    ASSERT_FALSE(emptied.empty());
    EXPECT_NE(lines_of(emptied).front().find("] Log file: "), std::string::npos);
}

TEST_F(Logging, StartsAppendToOneFile) {
    (void)run_once();
    const auto first = lines_of(read_file(log_file()));
    (void)run_once();
    const auto both = lines_of(read_file(log_file()));
    ASSERT_GT(both.size(), first.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), both.begin()));
    EXPECT_EQ(both[first.size()].substr(26), "INFO voxlane_desktop_lib] Log file: " + log_file().string());
}

TEST_F(Logging, ReadOnlyLogFolderStillLogsToStandardError) {
    const auto logs = log_file().parent_path();
    fs::create_directories(logs);
    std::vector<std::string> wrapper;
    if (::geteuid() == 0) {
        // Permissions do not stop root: mount the folder read-only in a private mount namespace.
        wrapper = {
            "unshare",     "--mount", "sh", "-c", "mount --bind -o ro \"$0\" \"$0\" && shift && exec \"$@\"",
            logs.string(), "--"};
    } else {
        fs::permissions(logs, fs::perms::owner_read | fs::perms::owner_exec);
    }
    const auto err = run_once({{"VOXLANE_LOG_STYLE", "never"}}, wrapper);
    EXPECT_FALSE(fs::exists(log_file()));
    // Standard error alone: the level is padded to five columns.
    EXPECT_NE(err.find("INFO  voxlane_desktop_lib] Log file: " + log_file().string()), std::string::npos)
        << err;
    EXPECT_NE(err.find("INFO  voxlane_desktop_lib::warmup] [Warmup] System warmup complete in "),
              std::string::npos);
}

}  // namespace
}  // namespace voxlane::testing
