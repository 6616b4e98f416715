/*
 * The override is one slot shared by all callers: setting it stores one of four exact names or
 * clears it, peeking copies the value, and getting takes it out. The slot outlives a single test,
 * so each test stores its own value first and leaves the slot empty at the end.
 */
#include "transcription/style_override.h"

#include <gtest/gtest.h>

#include "fakes/log_capture.h"

namespace voxlane::transcription {
namespace {

const std::string k_valid = R"(["formal", "casual", "very_casual", "excited"])";

TEST(StyleOverride, RefusesAnythingButTheFourNamesExactly) {
    // A known value is stored first, so a refusal that wrongly cleared or replaced it would show.
    ASSERT_TRUE(set_style_override("casual"));
    for (const char* bad : {"Formal", "FORMAL", " formal", "very casual", "", "none"}) {
        SCOPED_TRACE(bad);
        auto r = set_style_override(std::string(bad));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Invalid style '" + std::string(bad) + "'. Valid styles: " + k_valid);
        EXPECT_EQ(peek_style_override(), "casual");  // unchanged
    }
    ASSERT_TRUE(set_style_override(std::nullopt));
}

TEST(StyleOverride, CommandCopiesAndTheTranscriptionTakesOnce) {
    test::LogCapture logs;
    ASSERT_TRUE(set_style_override("excited"));
    EXPECT_EQ(logs.with_message(R"(Setting style override: Some("excited"))").size(), 1u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(peek_style_override(), "excited");
    // The first get empties the slot, so the second get and the later peek find nothing.
    EXPECT_EQ(get_style_override(), "excited");
    EXPECT_EQ(get_style_override(), std::nullopt);
    EXPECT_EQ(peek_style_override(), std::nullopt);

    ASSERT_TRUE(set_style_override("formal"));
    ASSERT_TRUE(set_style_override(std::nullopt));
    EXPECT_EQ(logs.with_message("Setting style override: None").size(), 1u);
    EXPECT_EQ(peek_style_override(), std::nullopt);
}

}  // namespace
}  // namespace voxlane::transcription
