/*
 * Checks two steps of logging: LogFilter turns a directive text into a level for each target, and
 * LogRecordSink::format turns a message into its line of text. Both are called directly on fixed
 * input, with no logger set up, so each case is a plain comparison.
 */
#include "shell/log_filter.h"

#include <gtest/gtest.h>

#include "shell/log_record_sink.h"

namespace voxlane::shell {
namespace {

using spdlog::level::level_enum;
constexpr auto k_off = spdlog::level::off;
constexpr auto k_err = spdlog::level::err;
constexpr auto k_warn = spdlog::level::warn;
constexpr auto k_info = spdlog::level::info;
constexpr auto k_debug = spdlog::level::debug;
constexpr auto k_trace = spdlog::level::trace;

// Parsing spec and asking for target must give expected, the lowest level that passes; k_off means
// the target stays silent.
struct FilterCase {
    const char* spec;
    const char* target;
    level_enum expected;
};

// With warn,voxlane_desktop_lib::db=debug the db target matches both directives and takes debug
// from the named one, while audio and the empty target are left with the bare warn.
TEST(LogFilter, MostSpecificDirectiveWins) {
    const FilterCase cases[] = {
        {"info", "voxlane_desktop_lib::db", k_info},
        {"info", "", k_info},
        {"DEBUG", "voxlane_desktop_lib", k_debug},
        {"warn,voxlane_desktop_lib::db=debug", "voxlane_desktop_lib::db", k_debug},
        {"warn,voxlane_desktop_lib::db=debug", "voxlane_desktop_lib::audio", k_warn},
        {"warn,voxlane_desktop_lib::db=debug", "", k_warn},
        {"voxlane_desktop_lib=error,voxlane_desktop_lib::warmup=trace", "voxlane_desktop_lib::warmup",
         k_trace},
        {"voxlane_desktop_lib=error,voxlane_desktop_lib::warmup=trace", "voxlane_desktop_lib::db", k_err},
        // The more specific directive wins whatever the order.
        {"voxlane_desktop_lib::db=off,voxlane_desktop_lib=debug", "voxlane_desktop_lib::db", k_off},
        // A name without a level enables everything below it; other targets stay silent.
        {"voxlane_desktop_lib::audio", "voxlane_desktop_lib::audio", k_trace},
        {"voxlane_desktop_lib::audio", "voxlane_desktop_lib::db", k_off},
        {"voxlane_desktop_lib::audio", "", k_off},
        // Later directives for the same name replace earlier ones; blanks and empty entries are fine.
        {" info , debug ", "x", k_debug},
        {",,info,,", "x", k_info},
        // A text without any directive lets errors through.
        {"", "x", k_err},
        // Entries that do not parse are left out.
        {"voxlane_desktop_lib=loud,warn", "voxlane_desktop_lib", k_warn},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogFilter::parse(c.spec).level_of(c.target), c.expected) << c.spec << " / " << c.target;
}

TEST(LogFilter, ReportsEntriesItCannotRead) {
    // db=loud names an unknown level and a=b=c has one equals sign too many; both come back whole
    // and in the order written, while info is not reported.
    std::vector<std::string> rejected;
    (void)LogFilter::parse("info,db=loud,a=b=c", &rejected);
    EXPECT_EQ(rejected, (std::vector<std::string>{"db=loud", "a=b=c"}));
}

// The message holds views of target and text, not copies, so both must outlive it. Its time is
// replaced by epoch_ms to make the output repeatable.
spdlog::details::log_msg message_at(std::string_view target, level_enum level, std::string_view text,
                                    std::int64_t epoch_ms) {
    spdlog::details::log_msg msg(spdlog::string_view_t(target.data(), target.size()), level,
                                 spdlog::string_view_t(text.data(), text.size()));
    msg.time = std::chrono::system_clock::time_point(std::chrono::milliseconds(epoch_ms));
    return msg;
}

TEST(LogRecordSink, FormatsTheRecordLayout) {
    // 2026-03-01T09:15:02.123Z
    const std::int64_t t = 1772356502123;
    // The file flag picks the layout: true writes the level as it is, false pads it, so INFO gets
    // one extra blank and the five-letter DEBUG none. A critical record is written as ERROR.
    struct Case {
        const char* target;
        level_enum level;
        bool file;
        const char* expected;
    } cases[] = {
        {"voxlane_desktop_lib::db", k_info, true,
         "[2026-03-01T09:15:02.123Z INFO voxlane_desktop_lib::db] hi\n"},
        {"voxlane_desktop_lib", k_warn, true, "[2026-03-01T09:15:02.123Z WARN voxlane_desktop_lib] hi\n"},
        {"", k_err, true, "[2026-03-01T09:15:02.123Z ERROR ] hi\n"},
        {"x", spdlog::level::critical, true, "[2026-03-01T09:15:02.123Z ERROR x] hi\n"},
        {"x", k_trace, true, "[2026-03-01T09:15:02.123Z TRACE x] hi\n"},
        // Standard error only: the level padded to five columns.
        {"x", k_info, false, "[2026-03-01T09:15:02.123Z INFO  x] hi\n"},
        {"x", k_debug, false, "[2026-03-01T09:15:02.123Z DEBUG x] hi\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogRecordSink::format(message_at(c.target, c.level, "hi", t), c.file, false), c.expected);

    // Whole milliseconds: the first of the second and the last.
    EXPECT_EQ(LogRecordSink::format(message_at("x", k_info, "m", 1772356502000), true, false),
              "[2026-03-01T09:15:02.000Z INFO x] m\n");
    // 999 ms must stay within second 02; rounding to whole seconds would carry it to 03.
    EXPECT_EQ(LogRecordSink::format(message_at("x", k_info, "m", 1772356502999), true, false),
              "[2026-03-01T09:15:02.999Z INFO x] m\n");
}

}  // namespace
}  // namespace voxlane::shell
