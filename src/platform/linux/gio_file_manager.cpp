#include <gio/gio.h>

#include <memory>

#include "platform/file_manager.h"

namespace voxlane::platform {

void reveal_in_file_manager(const std::filesystem::path& file) {
    std::unique_ptr<GFile, decltype(&g_object_unref)> folder(g_file_new_for_path(file.parent_path().c_str()),
                                                             g_object_unref);
    std::unique_ptr<char, decltype(&g_free)> uri(g_file_get_uri(folder.get()), g_free);
    GError* error = nullptr;
    // Spawns the handler of inode/directory and returns; the launched process is not ours to wait for.
    if (!g_app_info_launch_default_for_uri(uri.get(), nullptr, &error)) g_clear_error(&error);
}

}  // namespace voxlane::platform
