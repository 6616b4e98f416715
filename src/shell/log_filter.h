// The log filter in the usual directive form: "info", "warn,voxlane_desktop_lib::db=debug",
// "voxlane_desktop_lib::audio" (a module alone enables all its levels). A directive names a target
// prefix; for each target the directive with the longest matching name wins, and one without a name
// applies to everything else.
#pragma once

#include <spdlog/common.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voxlane::shell {

class LogFilter {
  public:
    struct Directive {
        std::optional<std::string> name;
        spdlog::level::level_enum level;
    };

    // Parses the directives; entries that do not parse are left out and returned in `rejected`.
    // A text without any directive lets only errors through.
    [[nodiscard]] static LogFilter parse(std::string_view spec, std::vector<std::string>* rejected = nullptr);

    // The lowest level that passes for `target` (spdlog::level::off when nothing passes).
    [[nodiscard]] spdlog::level::level_enum level_of(std::string_view target) const;

  private:
    std::vector<Directive> m_directives;
};

}  // namespace voxlane::shell
