// File names and ids from the pages name a file inside one folder and nothing else.
#pragma once

#include <string_view>

namespace voxlane::framework {

// The text after the last "/", "\" or ":" of `name` (all of it when it has none). Joined to a folder,
// it never leaves that folder: "../../tmp/evil.wav" gives "evil.wav", "a\b:c.wav" gives "c.wav".
// The result may still be "", "." or ".." (or hold a NUL); the caller refuses those.
[[nodiscard]] inline std::string_view final_component(std::string_view name) {
    const auto last = name.find_last_of("/\\:");
    return last == std::string_view::npos ? name : name.substr(last + 1);
}

}  // namespace voxlane::framework
