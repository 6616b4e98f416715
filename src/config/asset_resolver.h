// Serves the embedded web interface to the webviews: request path to table key with the fallbacks
// that let the client-side router own every other path, content types, and the completed policy on
// HTML responses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/asset_table.h"
#include "config/content_security_policy.h"
#include "framework/context.h"

namespace voxlane::config {

// The table key for a request path: query and fragment dropped, one trailing "/" dropped,
// percent-decoded (invalid UTF-8 becomes U+FFFD), empty meaning "index.html".
[[nodiscard]] std::string asset_key_for_path(std::string_view request_path);

// From the contents' first bytes when they name a known binary format, else from the key's
// extension; SVG by extension only. Unknown extensions are "text/html".
[[nodiscard]] std::string content_type_for(std::string_view key, std::string_view contents);

class AssetResolver final : public framework::AssetProvider {
  public:
    AssetResolver(const AssetTable& table, std::string policy, NonceSource nonce = system_nonce);

    // The file for the path, or the first of key + ".html", key + "/index.html", "/index.html" that
    // exists. HTML hits carry the completed Content-Security-Policy header; nothing else has headers.
    [[nodiscard]] std::optional<framework::Asset> get(std::string_view request_path) const override;

  private:
    const AssetTable& m_table;
    std::string m_policy;
    NonceSource m_nonce;
};

}  // namespace voxlane::config
