// A process killed in the middle of a stream of saves loses nothing it acknowledged and leaves a sound file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "db/db_fixture.h"
#include "db/transcription_store.h"

namespace voxlane::db::testing {
namespace {

// The text depends on the row number alone, so the parent can rebuild what the child saved and
// compare it without sharing memory.
std::string text_of(int i) { return "saved text number " + std::to_string(i) + std::string(200, 'x'); }

// The writer: saves rows one by one and reports each id after its save returned.
[[noreturn]] void write_stream(const std::filesystem::path& folder, int report_fd) {
    auto connection = init_database_in(folder);
    // The child is a fork of the test program, so it leaves through _exit, which skips inherited
    // exit handlers and stdio buffers. The parent prints the raw wait status, in which code 3
    // appears as 768.
    if (!connection) _exit(2);
    DbState state(std::move(*connection));
    for (int i = 0;; ++i) {
        Transcription t;
        t.id = "row-" + std::to_string(i);
        t.user_id = "u1";
        t.raw_text = text_of(i);
        t.formatted_text = text_of(i);
        t.timestamp = "2026-01-01T00:00:00Z";
        if (!save_transcription(state, t)) _exit(3);
        const std::string line = std::to_string(i) + "\n";
        if (write(report_fd, line.data(), line.size()) < 0) _exit(4);
    }
}

TEST(KillDuringSaves, AcknowledgedRowsSurviveAndTheFileIsSound) {
    TempFolder folder;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        write_stream(folder.path(), fds[1]);
    }
    // If the parent kept its own write end open, read would block instead of returning 0 once the
    // child is gone.
    close(fds[1]);

    int acknowledged = -1;
    std::string pending;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (acknowledged < 60 && std::chrono::steady_clock::now() < deadline) {
        char chunk[256];
        const ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n <= 0) break;
        pending.append(chunk, static_cast<std::size_t>(n));
        // A read can end inside a line: after "12", a newline and "1", the number 12 is taken and
        // "1" waits in pending for a later chunk.
        for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
            acknowledged = std::stoi(pending.substr(0, nl));
            pending.erase(0, nl + 1);
        }
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    // A child that left with code 2, 3 or 4 is caught here, because it was not ended by the
    // signal.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own: " << status;
    ASSERT_GE(acknowledged, 60);

    auto connection = init_database_in(folder.path());
    ASSERT_TRUE(connection.has_value()) << connection.error();
    DbState state(std::move(*connection));
    // Rows beyond the last number read may or may not have been saved before the kill, so the loop
    // stops at acknowledged.
    for (int i = 0; i <= acknowledged; ++i) {
        auto row = get_transcription(state, "u1", "row-" + std::to_string(i));
        ASSERT_TRUE(row.has_value() && row->has_value()) << "row " << i;
        EXPECT_EQ((*row)->raw_text, text_of(i));
    }
    auto lock = state.lock();
    auto check = Statement::prepare(lock->connection(), "PRAGMA integrity_check");
    ASSERT_TRUE(check.has_value() && check->step().value_or(false));
    EXPECT_EQ(check->text(0).value_or(""), "ok");
    // This insert is an FTS5 command: it adds no row and fails when the index is inconsistent.
    auto fts = execute(lock->connection(),
                       "INSERT INTO transcriptions_fts(transcriptions_fts) VALUES('integrity-check')");
    EXPECT_TRUE(fts.has_value()) << fts.error();
}

}  // namespace
}  // namespace voxlane::db::testing
