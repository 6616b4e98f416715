/*
 * Starts an App with a chosen argument list and checks what the deep-link plug-in makes of it. A
 * link with a configured scheme must be returned by get_current and announced once as an event;
 * other starts give null and no event.
 */
#include <gtest/gtest.h>

#include "framework/app.h"
#include "framework/plugins/deep_link/deep_link_plugin.h"
#include "plugins/support/glib_backend.h"

using namespace voxlane::framework;
using namespace voxlane::framework::plugins;

namespace {

struct Started {
    Json current;
    std::vector<Json> announced;
};

Started start_with(std::vector<std::string> args) {
    App app(std::move(args));
    Context context;
    context.plugin_config = {{"deep-link", {{"desktop", {{"schemes", {"voxlane"}}}}}}};
    app.set_context(context);
    Started started;
    // Listening has to begin before initialize, or an announcement made during start-up would go
    // unnoticed.
    app.listen("deep-link://new-url", [&](const Json& payload) { started.announced.push_back(payload); });
    DeepLinkPlugin plugin;
    plugin.initialize(app);
    started.current = *voxlane::test::call(app, plugin, "get_current");
    return started;
}

}  // namespace

TEST(DeepLink, AStartWithALinkKeepsAndAnnouncesIt) {
    auto started = start_with({"/usr/bin/voxlane", "voxlane://auth/callback?code=1"});
    EXPECT_EQ(started.current, Json({"voxlane://auth/callback?code=1"}));
    ASSERT_EQ(started.announced.size(), 1u);
    EXPECT_EQ(started.announced[0], Json({"voxlane://auth/callback?code=1"}));
}

TEST(DeepLink, OtherStartsHaveNoLink) {
    // The last case has the configured scheme in argument 0, which is the program's own name and
    // must not be taken for a link.
    for (auto args : {std::vector<std::string>{"/usr/bin/voxlane"},
                      std::vector<std::string>{"/usr/bin/voxlane", "--automation"},
                      std::vector<std::string>{"/usr/bin/voxlane", "https://voxlane.app"},
                      std::vector<std::string>{"voxlane:only-argv0-is-the-program"}}) {
        auto started = start_with(args);
        EXPECT_EQ(started.current, Json(nullptr)) << args.back();
        EXPECT_TRUE(started.announced.empty());
    }
}
