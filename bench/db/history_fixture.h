// A history of many rows on a real file, built once per benchmark program.
#pragma once

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/db_state.h"
#include "db/sqlite.h"

namespace voxlane::db::bench {

inline const char* const k_app_names[] = {"Slack", "firefox",  "code",   "thunderbird", "Terminal",
                                          "gedit", "chromium", "Notion", "Discord",     "LibreOffice Writer"};

// In about one row of 8,000.
inline constexpr std::string_view k_rare_word = "zephyr";

// Words: a few very common ones, then a long tail, so that queries of every selectivity exist.
inline std::string word(std::mt19937& rng) {
    static const char* const common[] = {"the", "and", "to", "of", "meeting", "please", "send", "report"};
    std::uniform_int_distribution<int> kind(0, 9), common_pick(0, 7), tail(0, 4999);
    if (kind(rng) < 4) return common[common_pick(rng)];
    return fmt::format("w{}", tail(rng));
}

class History {
  public:
    // `rows` rows for user "u1" and a tenth as many for "u2".
    explicit History(int rows) {
        std::string pattern = (std::filesystem::temp_directory_path() / "voxlane-bench-XXXXXX").string();
        m_folder = mkdtemp(pattern.data());
        auto connection = init_database_in(m_folder);
        if (!connection) throw std::runtime_error(connection.error());
        sqlite3* db = connection->get();
        (void)execute(db, "BEGIN");
        auto insert = Statement::prepare(
            db,
            "INSERT INTO transcriptions (id, user_id, raw_text, formatted_text, timestamp, duration_seconds, "
            "app_context) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> length(5, 40), app(0, 9), seconds(1, 120);
        const int total = rows + rows / 10;
        for (int i = 0; i < total; ++i) {
            std::string text;
            for (int n = length(rng); n > 0; --n) text += (text.empty() ? "" : " ") + word(rng);
            // A word found in only a few rows (drawn from no random number, so the other rows stay as they are).
            if (i % 7919 == 0) text += " " + std::string(k_rare_word);
            const auto context = fmt::format(
                R"({{"app_name":"{}","app_id":"app.{}","window_title":"Document {} - editor","url":null,)"
                R"("is_browser":false,"context_category":"general","style_category":"general",)"
                R"("visible_text":null,"code_context":null,"detected_app_name":null,"domain":null,)"
                R"("favicon_path":null}})",
                k_app_names[app(rng)], i, i);
            const auto ts = fmt::format("2025-{:02}-{:02}T{:02}:{:02}:{:02}.000Z", 1 + i % 12, 1 + i % 28,
                                        (i / 3600) % 24, (i / 60) % 60, i % 60);
            (void)insert->bind_all(fmt::format("id-{}", i), i < rows ? "u1" : "u2", text, text, ts,
                                   static_cast<double>(seconds(rng)), context);
            (void)insert->run();
            sqlite3_reset(insert->handle());
        }
        insert = std::unexpected(std::string());
        (void)execute(db, "COMMIT");
        connection->reset();
        // Opened again as the next start of the program would open it.
        auto reopened = init_database_in(m_folder);
        if (!reopened) throw std::runtime_error(reopened.error());
        m_state = std::make_unique<DbState>(std::move(*reopened));
    }
    [[nodiscard]] std::filesystem::path file() const { return m_folder / "voxlane.db"; }
    ~History() {
        if (std::getenv("VOXLANE_BENCH_KEEP")) return;
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    DbState& state() { return *m_state; }
    // A write that changes no history row (into a table of this connection only), as any save between two
    // reads would be.
    void change() {
        auto lock = m_state->lock();
        if (!lock) return;
        (void)execute(lock->connection(), "CREATE TEMP TABLE IF NOT EXISTS bench_writes(n)");
        (void)execute(lock->connection(), "INSERT INTO bench_writes VALUES (1)");
    }

  private:
    std::filesystem::path m_folder;
    std::unique_ptr<DbState> m_state;
};

// Times each iteration, to report the 95th percentile beside Google Benchmark's mean.
class Latencies {
  public:
    void add(std::chrono::steady_clock::duration d) {
        m_ms.push_back(std::chrono::duration<double, std::milli>(d).count());
    }
    [[nodiscard]] double p95() {
        if (m_ms.empty()) return 0;
        std::sort(m_ms.begin(), m_ms.end());
        return m_ms[static_cast<std::size_t>(0.95 * static_cast<double>(m_ms.size() - 1))];
    }

  private:
    std::vector<double> m_ms;
};

}  // namespace voxlane::db::bench
