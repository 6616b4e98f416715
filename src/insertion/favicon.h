// Small site icons for the captured context, one PNG file per domain in "favicon_cache" beside the
// database; a missing icon is fetched in the background from the favicon service
// ("{base}/s2/favicons?domain={domain}&sz=64").
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app.h"
#include "insertion/app_context.h"

namespace voxlane::insertion {

// The favicon service's base address, read once at start (managed state). Plain http is accepted
// only for this machine's loopback addresses.
struct FaviconSettings {
    std::string base_url = "https://www.google.com";
};
// From VOXLANE_FAVICON_URL when set and not empty, else the default.
[[nodiscard]] FaviconSettings favicon_settings_from_environment();

// The domain with each of : / \ ? * " < > | replaced by "_".
[[nodiscard]] std::string favicon_file_name(std::string_view domain);
// The cache file of a domain in `cache_dir`; none for a domain holding NUL or one whose file name would
// not be a single plain component.
[[nodiscard]] std::optional<std::filesystem::path> favicon_file_path(const std::filesystem::path& cache_dir,
                                                                     std::string_view domain);

// "favicon_cache" in the application's data folder, created when missing; none when it cannot be.
[[nodiscard]] std::optional<std::filesystem::path> favicon_cache_dir();
[[nodiscard]] std::optional<std::filesystem::path> favicon_cache_dir_in(
    const std::filesystem::path& data_dir);

// The cached file's path for the domain, when it exists.
[[nodiscard]] std::optional<std::string> get_cached_favicon(std::string_view domain);
[[nodiscard]] std::optional<std::string> get_cached_favicon_in(const std::filesystem::path& cache_dir,
                                                               std::string_view domain);

// The blocking fetch into `cache_dir`: the written file's path, or "HTTP request failed: {}",
// "HTTP error: {status} for domain {}", "Failed to read response body: {}",
// "Favicon too small ({} bytes), likely a placeholder", "Failed to write favicon to cache: {}",
// "Invalid path".
[[nodiscard]] std::expected<std::string, std::string> fetch_favicon(std::string_view domain,
                                                                    const std::filesystem::path& cache_dir,
                                                                    std::string_view base_url);

// Starts the background fetch (one thread per call) unless the icon is cached; returns at once.
void spawn_favicon_fetch(std::string_view domain, framework::App& app);

// The context with `favicon_path` set when an icon for its domain is cached; otherwise a fetch is
// started for the next capture and the context comes back as it was.
[[nodiscard]] AppContext fetch_favicon_async(AppContext context, framework::App& app);

// "404 Not Found": the status and its standard reason phrase.
[[nodiscard]] std::string http_status_text(long status);

}  // namespace voxlane::insertion
