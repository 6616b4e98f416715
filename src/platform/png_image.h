// Decoding of PNG images built into the program (the tray icon).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace voxlane::platform {

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom, not premultiplied
};

// Decodes PNG bytes. The error text is the decoder's message.
[[nodiscard]] std::expected<RgbaImage, std::string> decode_png(std::string_view png);

}  // namespace voxlane::platform
