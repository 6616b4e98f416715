/*
 * Checks version parsing and precedence, with one table compared pairwise in ascending order and
 * one list of texts the parser must refuse.
 */
#include "framework/plugins/updater/version.h"

#include <gtest/gtest.h>

using namespace voxlane::framework::plugins;

TEST(SemanticVersion, OrdersByPrecedence) {
    // Each is older than the next.
    const char* ascending[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                               "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                               "1.0.1",        "1.2.0",         "1.10.0",           "2.24.3",
                               "v2.25.0"};
    // Comparing neighbours in both directions catches a wrong sign, and 1.2.0 before 1.10.0 fails
    // if parts are compared as text.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        auto a = parse_version(ascending[i]), b = parse_version(ascending[i + 1]);
        ASSERT_TRUE(a && b) << ascending[i] << " " << ascending[i + 1];
        EXPECT_LT(compare_versions(*a, *b), 0) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_GT(compare_versions(*b, *a), 0) << ascending[i + 1] << " > " << ascending[i];
    }
    // Build metadata after `+` must parse but carry no weight in the order.
    EXPECT_EQ(compare_versions(*parse_version("2.24.3+build.5"), *parse_version("2.24.3")), 0);
}

TEST(SemanticVersion, RefusesWhatIsNotOne) {
    // `02.1.0` and `1.0.0-01` fail on a leading zero, `1.0.0-` and `1.0.0+` on an empty suffix.
    for (const char* text :
         {"", "2.24", "2.24.3.1", "02.1.0", "1.0.0-", "1.0.0-01", "1.x.0", "1.0.0+", "latest"})
        EXPECT_FALSE(parse_version(text)) << text;
}
