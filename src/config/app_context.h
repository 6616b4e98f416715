// The application context the framework starts from: identity, the two windows, the pages' policy,
// the permission check, the plug-in settings and the embedded web interface. Everything is fixed at
// build time; nothing is read from a file or the environment.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "config/asset_table.h"
#include "framework/context.h"

namespace voxlane::config {

struct PackageInfo {
    std::string_view product_name;
    std::string_view version;
    std::uint32_t version_major;
    std::uint32_t version_minor;
    std::uint32_t version_patch;
    std::string_view identifier;
    std::string_view package_name;
    std::string_view authors;
    std::string_view description;
};

inline constexpr PackageInfo k_package{
    .product_name = "Voxlane",
    .version = "2.24.3",
    .version_major = 2,
    .version_minor = 24,
    .version_patch = 3,
    .identifier = "com.voxlane.desktop",
    .package_name = "voxlane-desktop",
    .authors = "Voxlane",
    .description = "Voxlane Desktop - GDPR-compliant voice dictation",
};

// The icon of every window that has none of its own: 32 by 32 pixels, RGBA, rows top to bottom.
inline constexpr std::size_t k_window_icon_size = 32;
[[nodiscard]] const std::array<std::uint8_t, k_window_icon_size * k_window_icon_size * 4>& window_icon_rgba();

// The whole context over `assets` (this build's embedded table unless a test brings its own). No
// failure path; the process start runs it once, on a thread with a large stack.
[[nodiscard]] framework::Context build_app_context(const AssetTable& assets = k_embedded_assets);

}  // namespace voxlane::config
