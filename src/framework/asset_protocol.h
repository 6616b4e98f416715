// The asset:// scheme: local files the pages may load, addressed as asset://localhost/<path>, the
// whole absolute path percent-encoded into one segment (the bridge's convertFileSrc forms it). Only
// PNG files directly inside one folder are served; everything else answers 404.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace voxlane::framework {

inline constexpr std::string_view k_asset_scheme = "asset";

// The file that the address path `encoded_path` (as the request gives it, starting with "/") names,
// when it is a regular PNG file directly inside `folder` once links are followed. None for an empty
// folder, an undecodable path, a NUL anywhere, a relative path, a ".." component, a file elsewhere
// or a link that leads out of the folder.
[[nodiscard]] std::optional<std::filesystem::path> resolve_asset_file(std::string_view encoded_path,
                                                                      const std::filesystem::path& folder);

// The bytes of the file `resolve_asset_file` allows; none when it allows none or the file cannot
// be read.
[[nodiscard]] std::optional<std::string> read_asset_file(std::string_view encoded_path,
                                                         const std::filesystem::path& folder);

}  // namespace voxlane::framework
