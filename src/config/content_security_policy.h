// The pages' Content-Security-Policy: the configured text, and its completion for one HTML response
// with fresh nonces and the build's script hashes.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "config/asset_table.h"

namespace voxlane::config {

// Placeholders the build writes into nonce attributes; each occurrence gets its own nonce when served.
inline constexpr std::string_view k_script_nonce_token = "__VOXLANE_SCRIPT_NONCE__";
inline constexpr std::string_view k_style_nonce_token = "__VOXLANE_STYLE_NONCE__";

// The built-in service address the pages may reach. The environment variable that moves the native
// side to another service never changes it.
inline constexpr std::string_view k_api_base_url = VOXLANE_API_BASE_URL;

// The configured policy for the service at `api_base_url`: its exact origin (host and port) over
// https and wss, or over http and ws for a loopback host only; path and credentials are dropped.
[[nodiscard]] std::string configured_policy(std::string_view api_base_url = k_api_base_url);

using NonceSource = std::function<std::uint64_t()>;

// A 64-bit number from the operating system's random source.
[[nodiscard]] std::uint64_t system_nonce();

struct CompletedPage {
    std::string body;
    std::string policy;
};

// Replaces every nonce placeholder in `page` with a fresh nonce and extends script-src and style-src
// with those nonces and the hashes, in order.
[[nodiscard]] CompletedPage complete_policy(std::string_view policy, std::string page,
                                            std::span<const HashSource> hashes,
                                            const NonceSource& nonce = system_nonce);

}  // namespace voxlane::config
