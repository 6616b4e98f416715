/*
 * Checks that note_preview returns content of up to 100 bytes unchanged and cuts longer content at
 * 100 bytes without splitting a character, then trims it and adds three dots: 99 letters followed
 * by a two-byte é keep just the 99 letters.
 */
#include <gtest/gtest.h>

#include "db/note_store.h"

namespace voxlane::db::testing {
namespace {

TEST(NotePreview, TableOfContents) {
    struct Case {
        std::string content;
        std::string preview;
    } cases[] = {
        {std::string(100, 'a'), std::string(100, 'a')},
        {"  short and untrimmed  ", "  short and untrimmed  "},
        {std::string(101, 'a'), std::string(100, 'a') + "..."},
        {std::string(99, 'a') + "\xC3\xA9" + "more text", std::string(99, 'a') + "..."},
        {std::string(150, ' ') + "word", "..."},
        {" " + std::string(98, 'b') + "  tail", std::string(98, 'b') + "..."},
        {"\xE2\x80\x83" + std::string(120, 'c'), std::string(97, 'c') + "..."},  // em space trimmed
    };
    for (const auto& c : cases) EXPECT_EQ(note_preview(c.content), c.preview) << c.content;
}

}  // namespace
}  // namespace voxlane::db::testing
