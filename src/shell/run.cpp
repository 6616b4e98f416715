#include "shell/run.h"

#include <string>
#include <vector>

#include "framework/app.h"

namespace voxlane::shell {

int run(int argc, char** argv) {
    framework::App app(std::vector<std::string>(argv, argv + argc));
    framework::Context context;
    context.identifier = "com.voxlane.desktop";
    context.product_name = "Voxlane";
    context.windows.push_back({.label = "main", .url = "index.html", .title = "Voxlane", .width = 1350,
                               .height = 850});
    context.windows.push_back({.label = "overlay", .url = "overlay.html", .title = "Voxlane Overlay",
                               .width = 400, .height = 300, .visible = false});
    return framework::AppBuilder().run(app, std::move(context));
}

}  // namespace voxlane::shell
