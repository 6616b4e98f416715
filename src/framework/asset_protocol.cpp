#include "framework/asset_protocol.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "framework/utf8_text.h"

namespace voxlane::framework {

namespace fs = std::filesystem;

namespace {

bool has_png_extension(const fs::path& file) {
    std::string extension = file.extension().string();
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension == ".png";
}

fs::path without_trailing_separator(const fs::path& folder) {
    return folder.has_filename() ? folder : folder.parent_path();
}

}  // namespace

std::optional<fs::path> resolve_asset_file(std::string_view encoded_path, const fs::path& folder) {
    if (folder.empty() || encoded_path.empty() || encoded_path.front() != '/') return std::nullopt;
    // A broken escape or a NUL, which no file name may hold, answers nothing.
    const PercentDecoded decoded = percent_decode(encoded_path.substr(1));
    if (!decoded.all_escapes_valid || decoded.bytes.find('\0') != std::string::npos) return std::nullopt;
    const fs::path file(decoded.bytes);
    if (!file.is_absolute() || !file.has_filename()) return std::nullopt;
    for (const auto& part : file)
        if (part == "..") return std::nullopt;
    if (!has_png_extension(file)) return std::nullopt;
    // Directly inside the folder as written, and again once links are followed.
    if (without_trailing_separator(file.parent_path().lexically_normal()) !=
        without_trailing_separator(folder.lexically_normal()))
        return std::nullopt;

    // Both sides with their links followed: a link inside the folder may point at another icon in it,
    // never out of it.
    std::error_code error;
    const fs::path real_folder = fs::canonical(folder, error);
    if (error) return std::nullopt;
    const fs::path real_file = fs::canonical(file, error);
    if (error) return std::nullopt;
    if (real_file.parent_path() != real_folder || !has_png_extension(real_file)) return std::nullopt;
    if (!fs::is_regular_file(real_file, error) || error) return std::nullopt;
    return real_file;
}

std::optional<std::string> read_asset_file(std::string_view encoded_path, const fs::path& folder) {
    auto file = resolve_asset_file(encoded_path, folder);
    if (!file) return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace voxlane::framework
