// Semantic versions as release feeds write them ("2.24.3", "v2.25.0-beta.1+build.7").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voxlane::framework::plugins {

struct SemanticVersion {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a release
};

// None when the text is not a semantic version (a leading "v" is allowed; build metadata is ignored).
[[nodiscard]] std::optional<SemanticVersion> parse_version(std::string_view text);

// Precedence order: negative when a < b, zero when equal, positive when a > b.
[[nodiscard]] int compare_versions(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace voxlane::framework::plugins
