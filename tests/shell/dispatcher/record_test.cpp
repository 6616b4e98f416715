#include "shell/command/record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace voxlane::shell::command {
namespace {

struct Note {
    std::string id;
    std::optional<double> duration_seconds;
    bool is_deleted = false;
};
VOXLANE_RECORD(Note, id, duration_seconds, is_deleted)

TEST(Record, SmokeReadWrite) {
    auto n = read_json<Note>(Json::parse(R"({"id":"a","is_deleted":true,"duration_seconds":3})"));
    ASSERT_TRUE(n) << n.error();
    EXPECT_EQ(to_json_text(*n), R"({"id":"a","duration_seconds":3.0,"is_deleted":true})");
    EXPECT_EQ(read_json<Note>(Json::parse(R"({"id":"a"})")).error(), "missing field `is_deleted`");
    EXPECT_EQ(read_json<Note>(Json::parse(R"(["a",null])")).error(),
              "invalid length 2, expected struct Note with 3 elements");
}

}  // namespace
}  // namespace voxlane::shell::command
