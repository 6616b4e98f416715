// Writing-style and vibe-coding commands against a real database file.
#include <gtest/gtest.h>

#include "db/command_fixture.h"
#include "fakes/log_capture.h"
#include "framework/process_flags.h"
#include "transcription/style_override.h"

namespace voxlane::shell {
namespace {

using db::testing::err;
using db::testing::k_poisoned;
using db::testing::ok;

// The vibe coding flag and the style override belong to the process, not to the database of one
// test. TearDown resets both, or a value set in one test would reach the next.
class StyleCommands : public db::testing::CommandTest {
  protected:
    void TearDown() override {
        VIBE_CODING_ENABLED.store(true);
        (void)transcription::set_style_override(std::nullopt);
    }
    test::LogCapture logs;
};

TEST_F(StyleCommands, StyleForCategory) {
    // Each key is "style_" followed by the category. The doubled quote is SQL for a single one,
    // and the X'...' literal stores a blob instead of text.
    exec(
        "INSERT INTO local_settings (key, value) VALUES ('style_work', 'excited'), ('style_code', 'Fancy'), "
        "('style_email', 'Formal'), ('style_personal', 'very_casual'), ('style_odd cat''s', 'casual'), "
        "('style_other', X'666f726d616c')");
    struct Case {
        const char* category;
        const char* style;
        const char* warning;  // expected warn record, or null
    };
    // Stored styles are matched exactly, so 'Formal' is refused with a warning and the category's
    // default answers. "Personal" finds no row and gets the general default "formal", not the
    // "casual" that "personal" has.
    const Case cases[] = {
        {"work", "excited", nullptr},
        {"personal", "very_casual", nullptr},
        {"odd cat's", "casual", nullptr},
        {"code", "casual", "Invalid style value 'Fancy' for category 'code', using default"},
        {"email", "formal", "Invalid style value 'Formal' for category 'email', using default"},
        {"unknown", "formal", nullptr},
        {"", "formal", nullptr},
        {"Personal", "formal", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        // Cleared for each case, so the count below covers one call only.
        logs.clear();
        EXPECT_EQ(call("get_style_for_category", {{"category", c.category}}),
                  ok("\"" + std::string(c.style) + "\""));
        auto records = logs.records();
        if (c.warning) {
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].message, c.warning);
            EXPECT_EQ(records[0].level, spdlog::level::warn);
        } else {
            EXPECT_TRUE(records.empty());
        }
    }
    // A value stored as a blob is not text: logged, and the fallback answers.
    logs.clear();
    EXPECT_EQ(call("get_style_for_category", {{"category", "other"}}), ok(R"("formal")"));
    auto records = logs.records();
    ASSERT_EQ(records.size(), 1u);
    // Logged as an error, unlike the warning for an unknown style, though the caller gets a normal
    // answer in both cases.
    EXPECT_EQ(records[0].level, spdlog::level::err);
    EXPECT_TRUE(records[0].message.starts_with("Failed to get style preference for category 'other': "))
        << records[0].message;
}

// Without a row only "code" and "personal" give "casual"; every other name tried gives "formal",
// "Code" with a capital included. A missing row is normal and logs nothing.
TEST_F(StyleCommands, FallbacksWithoutRows) {
    for (const char* category : {"email", "work", "other", "anything", "Code"})
        EXPECT_EQ(call("get_style_for_category", {{"category", category}}), ok(R"("formal")")) << category;
    for (const char* category : {"code", "personal"})
        EXPECT_EQ(call("get_style_for_category", {{"category", category}}), ok(R"("casual")")) << category;
    EXPECT_EQ(call("get_style_for_current_context"), err("No context captured"));
    EXPECT_TRUE(logs.records().empty());
}

// The command only looks at the override, so reading it twice gives the same value. The native
// getter takes it away, and the next read gives null.
TEST_F(StyleCommands, StyleOverride) {
    EXPECT_EQ(call("get_style_override"), ok("null"));
    EXPECT_EQ(call("set_style_override", {{"style", "Formal"}}),
              err(R"(Invalid style 'Formal'. Valid styles: ["formal", "casual", "very_casual", "excited"])"));
    EXPECT_EQ(call("set_style_override", {{"style", "excited"}}), ok("null"));
    EXPECT_EQ(call("get_style_override"), ok(R"("excited")"));
    EXPECT_EQ(call("get_style_override"), ok(R"("excited")"));
    EXPECT_EQ(transcription::get_style_override(), "excited");  // the native transcription takes it
    EXPECT_EQ(call("get_style_override"), ok("null"));
    EXPECT_EQ(call("set_style_override", {{"style", "casual"}}), ok("null"));
    // A missing style clears the override just as an explicit null does below; an override is set
    // before each so that the clearing shows.
    EXPECT_EQ(call("set_style_override"), ok("null"));
    EXPECT_EQ(call("get_style_override"), ok("null"));
    EXPECT_EQ(call("set_style_override", {{"style", "formal"}}), ok("null"));
    EXPECT_EQ(call("set_style_override", {{"style", nullptr}}), ok("null"));
    EXPECT_EQ(call("get_style_override"), ok("null"));
}

// The flag starts as true, and each change is stored as the text "true" or "false".
TEST_F(StyleCommands, VibeCodingIsPersisted) {
    EXPECT_EQ(call("get_vibe_coding_enabled"), ok("true"));
    EXPECT_EQ(call("set_vibe_coding_enabled", {{"enabled", false}}), ok("null"));
    EXPECT_EQ(scalar("SELECT value FROM local_settings WHERE key = 'vibe_coding_enabled'"), "false");
    EXPECT_EQ(call("get_vibe_coding_enabled"), ok("false"));
    EXPECT_EQ(logs.with_message("Vibe coding disabled (screen context capture)").size(), 1u);
    EXPECT_EQ(logs.with_message("Vibe coding setting persisted to database: false").size(), 1u);
    EXPECT_EQ(call("set_vibe_coding_enabled", {{"enabled", true}}), ok("null"));
    EXPECT_EQ(scalar("SELECT value FROM local_settings WHERE key = 'vibe_coding_enabled'"), "true");
    // Two writes leave one row, so the second replaced the first.
    EXPECT_EQ(scalar("SELECT count(*) FROM local_settings WHERE key = 'vibe_coding_enabled'"), "1");
}

// The flag in memory changes even when storing it fails: the caller gets the error, but the next
// read already gives the new value.
TEST_F(StyleCommands, FailedWriteKeepsTheNewFlagForThisRun) {
    exec("DROP TABLE local_settings");
    auto reply = call("set_vibe_coding_enabled", {{"enabled", false}});
    ASSERT_TRUE(reply.err);
    EXPECT_TRUE(reply.err->starts_with("Failed to save vibe coding setting: ")) << *reply.err;
    EXPECT_EQ(call("get_vibe_coding_enabled"), ok("false"));
    // With the table gone the category's own default still answers, and the reply is not an error.
    EXPECT_EQ(call("get_style_for_category", {{"category", "personal"}}), ok(R"("casual")"));
}

// Reading a style needs the lock and fails. Setting the flag reports the failure too but still
// changes it, and reading the flag works without the database.
TEST_F(StyleCommands, PoisonedDatabaseLock) {
    poison();
    EXPECT_EQ(call("get_style_for_category", {{"category", "work"}}), err(k_poisoned));
    EXPECT_EQ(call("set_vibe_coding_enabled", {{"enabled", false}}), err(k_poisoned));
    EXPECT_EQ(call("get_vibe_coding_enabled"), ok("false"));
}

// The same command answers "No context captured" when the database is there. Here the missing
// state is reported instead, so the state is looked up before the context matters.
TEST_F(StyleCommands, NeedTheDatabaseState) {
    framework::App bare;
    auto reply = db::testing::call_command(bare, "get_style_for_current_context", framework::Json::object());
    ASSERT_TRUE(reply.err);
    EXPECT_TRUE(reply.err->starts_with(
        "state not managed for field `dbState` on command `get_style_for_current_context`"))
        << *reply.err;
}

}  // namespace
}  // namespace voxlane::shell
