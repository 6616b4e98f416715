// One HTTPS GET through libcurl: https only (redirects too), peer certificate and host name verified.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace voxlane::framework::plugins {

struct HttpsRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> ca_file;  // trust anchors instead of the system store (tests)
    std::chrono::seconds connect_timeout{30};
    std::size_t max_body = 512u << 20;
    // Called once when the body starts, with the announced length when there is one.
    std::function<void(std::optional<std::uint64_t> length)> on_start;
    std::function<void(std::size_t chunk_length)> on_chunk;
};

struct HttpsResponse {
    long status = 0;
    std::string body;
};

// Errors: "{url} is not an https address", "the answer is larger than {} bytes", libcurl's error text.
[[nodiscard]] std::expected<HttpsResponse, std::string> https_get(const HttpsRequest& request);

}  // namespace voxlane::framework::plugins
