#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shell/command/json_text.h"

namespace voxlane::shell::command {
namespace {

TEST(NumberWriter, Smoke) {
    EXPECT_EQ(format_double(3.0), "3.0");
    EXPECT_EQ(format_double(1e16), "1e16");
    EXPECT_EQ(format_double(1e-6), "1e-6");
}

}  // namespace
}  // namespace voxlane::shell::command
