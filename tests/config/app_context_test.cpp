/*
 * Pins what the application starts with: its identity, its two windows, the embedded pages, the
 * permission checks, the window icon and the plugin settings. The tests build the context from the
 * embedded asset table and read its fields or call its callbacks, while two of the plugin tests
 * look directly at the generated settings and the update key. Expected values are written out
 * literally, so an intended change to the configuration has to be repeated here. One test changes
 * the process environment and clears it again before checking the result.
 */
#include "config/app_context.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

#include "config/content_security_policy.h"
#include "config/plugin_config.h"

namespace voxlane::config {
namespace {

// The buffer starts as long as the text, which is always enough because four characters decode to
// at most three bytes, and is then cut to the decoded length. With no ignore set and no end
// pointer, libsodium rejects stray characters and requires the whole text to be consumed. A
// failure is recorded but does not stop the caller.
std::string from_base64(std::string_view text) {
    std::string bytes(text.size(), '\0');
    std::size_t length = 0;
    EXPECT_EQ(
        sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                          text.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL_NO_PADDING),
        0);
    bytes.resize(length);
    return bytes;
}

TEST(AppContext, IdentityAndWindows) {
    const auto context = build_app_context(k_embedded_assets);
    EXPECT_EQ(context.identifier, "com.voxlane.desktop");
    EXPECT_EQ(context.product_name, "Voxlane");
    EXPECT_EQ(context.version, "2.24.3");
    // Fatal, since both windows are then read by index; their order in the list is part of what is
    // checked.
    ASSERT_EQ(context.windows.size(), 2U);

    const auto& main = context.windows[0];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.url, "index.html");
    EXPECT_EQ(main.title, "Voxlane");
    EXPECT_EQ(main.width, 1350U);
    EXPECT_EQ(main.height, 850U);
    EXPECT_EQ(main.min_width, 800U);
    EXPECT_EQ(main.min_height, 600U);
    EXPECT_TRUE(main.center && main.visible && main.focus && main.decorations && main.resizable &&
                main.shadow);
    EXPECT_FALSE(main.transparent || main.always_on_top || main.skip_taskbar);

    const auto& overlay = context.windows[1];
    EXPECT_EQ(overlay.label, "overlay");
    EXPECT_EQ(overlay.url, "overlay.html");
    EXPECT_EQ(overlay.title, "");
    EXPECT_EQ(overlay.width, 400U);
    EXPECT_EQ(overlay.height, 300U);
    EXPECT_FALSE(overlay.min_width || overlay.min_height);
    EXPECT_TRUE(overlay.transparent && overlay.always_on_top && overlay.skip_taskbar);
    EXPECT_FALSE(overlay.center || overlay.visible || overlay.focus || overlay.decorations ||
                 overlay.resizable || overlay.shadow);
}

TEST(AppContext, ServesTheEmbeddedPagesAndChecksPluginCalls) {
    const auto context = build_app_context(k_embedded_assets);
    ASSERT_TRUE(context.assets);
    const auto page = context.assets->get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->mime_type, "text/html");
    ASSERT_EQ(page->headers.size(), 1U);
    std::string service(k_api_base_url);
    // A policy source is written as a bare origin, so a trailing slash on the built-in URL has to
    // go before the search.
    if (service.ends_with('/')) service.pop_back();
    // The space at the end of the searched text makes the service origin match as a whole source
    // rather than as the start of a longer one. It also requires another source to follow.
    EXPECT_NE(page->headers[0].second.find("connect-src 'self' ipc: http://ipc.localhost " + service + " "),
              std::string::npos)
        << page->headers[0].second;
    ASSERT_TRUE(context.permission_check);
    // Window, origin and plugin are the same in both calls and only the command differs, so this
    // shows that permission is granted per command and not for the whole plugin.
    EXPECT_TRUE(context.permission_check("main", "app://localhost", "window", "show"));
    EXPECT_FALSE(context.permission_check("main", "app://localhost", "window", "set_title"));
    ASSERT_TRUE(context.page_event_check);
    EXPECT_TRUE(context.page_event_check("overlay", "overlay:ready"));
    EXPECT_FALSE(context.page_event_check("main", "hotkey-down"));
}

TEST(AppContext, WindowIconIsThirtyTwoSquareRgba) {
    const auto& icon = window_icon_rgba();
    // 32 × 32 pixels of 4 bytes each make 4096.
    EXPECT_EQ(icon.size(), 4096U);
    EXPECT_EQ(build_app_context(k_embedded_assets).window_icon_rgba, std::string(icon.begin(), icon.end()));
    EXPECT_EQ(icon[3], 0);                         // corner transparent
    // Row 16, column 16 is pixel 528, and its alpha is the fourth byte: 528 × 4 + 3 = 2115.
    EXPECT_EQ(icon[(16 * 32 + 16) * 4 + 3], 255);  // centre opaque
}

// The double-brace placeholders must survive as literal text in the endpoint even though target
// and arch are also given as fields. The final size check fails if a further plugin section
// appears without a test.
TEST(PluginConfig, DeepLinkAndUpdater) {
    const auto config = plugin_config("https://api.voxlane.app");
    EXPECT_EQ(config.at("deep-link"), nlohmann::json::parse(R"({"desktop":{"schemes":["voxlane"]}})"));
    const auto& updater = config.at("updater");
    EXPECT_EQ(updater.at("endpoints"),
              nlohmann::json::array(
                  {"https://api.voxlane.app/api/updates/stable/{{target}}-{{arch}}/{{current_version}}"}));
    EXPECT_EQ(updater.at("target"), "linux");
    EXPECT_EQ(updater.at("arch"), "x86_64");
    EXPECT_EQ(updater.at("pubkey"), std::string(k_update_public_key));
    EXPECT_EQ(config.size(), 2U);
}

TEST(PluginConfig, FeedStaysOnTheBuiltInHost) {
    // The variable is set only while the context is built and removed before any check, so a
    // failing expectation cannot leave it behind for other tests in the process.
    setenv("VOXLANE_API_URL", "https://elsewhere.example", 1);
    const auto context = build_app_context(k_embedded_assets);
    unsetenv("VOXLANE_API_URL");
    const std::string endpoint = context.plugin_config.at("updater").at("endpoints").at(0);
    const std::string_view built_in = k_api_base_url;
    // Skipping the three characters of "://" drops the scheme, because the endpoint is expected to
    // use https whatever scheme the built-in URL has.
    const auto host = built_in.substr(built_in.find("://") + 3);
    EXPECT_TRUE(endpoint.starts_with("https://" + std::string(host) + "/api/updates/")) << endpoint;
}

// Unwraps the key layer by layer, and the sizes fit together: 152 base64 characters hold 114
// bytes, which are a 56-character comment, a newline, 56 characters of key text and a last
// newline. The size checks are fatal because the later substrings and indexes depend on them.
TEST(PluginConfig, PublicKeyIsMinisignEd25519) {
    ASSERT_EQ(k_update_public_key.size(), 152U);
    const std::string file = from_base64(k_update_public_key);
    ASSERT_EQ(file.size(), 114U);
    const auto newline = file.find('\n');
    ASSERT_NE(newline, std::string::npos);
    const std::string comment = file.substr(0, newline);
    const std::string line = file.substr(newline + 1);
    ASSERT_TRUE(comment.starts_with("untrusted comment: minisign public key: "));
    const std::string key_id_hex = comment.substr(comment.size() - 16);
    ASSERT_EQ(line.size(), 57U);
    ASSERT_EQ(line.back(), '\n');
    std::string key(42, '\0');
    std::size_t length = 0;
    // The 56 characters decode to exactly 42 bytes, so no padding occurs: 2 bytes of algorithm
    // name, 8 of key id and 32 of Ed25519 public key.
    ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(key.data()), key.size(), line.data(), 56,
                                nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    ASSERT_EQ(length, 42U);
    EXPECT_EQ(key.substr(0, 2), "Ed");
    // The comment names the key id as a little-endian number in hexadecimal.
    std::string hex;
    // Walks the key id from its last byte to its first to print the most significant digits first.
    // Id bytes 01 02 03 04 05 06 07 08 would give 0807060504030201.
    for (int i = 9; i >= 2; --i) {
        static constexpr char digits[] = "0123456789ABCDEF";
        const auto byte = static_cast<unsigned char>(key[static_cast<std::size_t>(i)]);
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    EXPECT_EQ(hex, key_id_hex);
}

}  // namespace
}  // namespace voxlane::config
