#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "framework/app.h"
#include "shell/command/command_table.h"

namespace voxlane::shell::command {
namespace {

struct Playback {
    int volume = 3;
};

struct Outcome {
    bool handled = false;
    std::optional<std::string> ok;
    std::optional<std::string> err;
};

Outcome call(const CommandTable& table, framework::App& app, std::string name, framework::Json args) {
    Outcome out;
    framework::Reply reply(
        [&](std::expected<framework::Json, std::string> r) {
            if (r)
                out.ok = r->dump();
            else
                out.err = r.error();
        },
        [&](std::expected<std::string, std::string> r) {
            if (r)
                out.ok = *r;
            else
                out.err = r.error();
        });
    out.handled = table.dispatch(app, framework::Invocation{"main", std::move(name), std::move(args)}, reply);
    return out;
}

TEST(Dispatcher, SmokeOfTheDeclarationApi) {
    CommandTable table;
    table.add("app_set_menu_bar_visibility", params(app_handle(), arg<bool>("visible")),
              [](framework::App&, bool) -> std::expected<void, std::string> { return {}; });
    table.add("audio_feedback_play",
              params(state<Playback>("state"), arg<std::optional<std::string>>("sound")),
              [](Playback& p, std::optional<std::string>) { return p.volume; });
    framework::App app;
    auto r = call(table, app, "app_set_menu_bar_visibility", {{"visible", "yes"}});
    EXPECT_EQ(r.err,
              "invalid args `visible` for command `app_set_menu_bar_visibility`: invalid type: string "
              "\"yes\", expected a boolean");
    r = call(table, app, "app_set_menu_bar_visibility", {{"visible", true}});
    EXPECT_EQ(r.ok, "null");
    r = call(table, app, "audio_feedback_play", framework::Json::object());
    EXPECT_EQ(r.err,
              "state not managed for field `state` on command `audio_feedback_play`: no state of type "
              "`Playback` was registered. You must call `.manage()` before using this command");
    app.states().manage(std::make_shared<Playback>());
    r = call(table, app, "audio_feedback_play", framework::Json::object());
    EXPECT_EQ(r.ok, "3");
    EXPECT_FALSE(call(table, app, "Show_Overlay", {}).handled);
}

}  // namespace
}  // namespace voxlane::shell::command
