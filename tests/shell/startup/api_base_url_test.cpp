/*
 * Checks what api_base_url() answers as VOXLANE_API_URL takes different values in this process's
 * own environment. The variable is set or removed before each call, so the answer has to follow
 * the environment at call time, not a value kept from an earlier call.
 */
#include "shell/api_base_url.h"

#include "config/content_security_policy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace voxlane::shell {
namespace {

TEST(ApiBaseUrl, TakesTheVariableUnchangedWhenItIsText) {
    // Without a usable variable: the service the build names (the stand-in's address in a test build).
    const std::string built(config::k_api_base_url);
    // An empty string counts as set and comes back empty. The byte ff and the pair c0 af are not
    // valid UTF-8, so those two cases expect built.
    struct Case {
        std::optional<std::string> value;
        std::string expected;
    } cases[] = {
        {std::nullopt, built},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
        {" https://x.example ", " https://x.example "},
        {"", ""},
        {"https://ünïcode.example", "https://ünïcode.example"},
        {"http://bad\xff.example", built},
        {"http://\xc0\xaf", built},
    };
    for (const auto& c : cases) {
        if (c.value)
            ::setenv("VOXLANE_API_URL", c.value->c_str(), 1);
        else
            ::unsetenv("VOXLANE_API_URL");
        EXPECT_EQ(api_base_url(), c.expected) << c.value.value_or("(unset)");
    }
    ::unsetenv("VOXLANE_API_URL");
}

}  // namespace
}  // namespace voxlane::shell
