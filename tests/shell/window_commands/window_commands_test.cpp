// The overlay, main-window, sign-in and platform commands through the program's real command table.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "fakes/fake_foreground_window.h"
#include "fakes/fake_window_system.h"
#include "fakes/log_capture.h"
#include "framework/process_flags.h"
#include "insertion/captured_monitor.h"
#include "shell/invoke_handler.h"
#include "transcription/auth_token_store.h"

namespace voxlane::shell {
namespace {

using framework::Json;

struct Outcome {
    std::optional<std::string> ok;
    std::optional<std::string> err;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << (o.ok ? "ok " + *o.ok : "err " + o.err.value_or("<none>"));
}

Outcome ok(std::string text) { return {std::move(text), std::nullopt}; }
Outcome err(std::string text) { return {std::nullopt, std::move(text)}; }

class WindowCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        insertion::clear_captured_monitor();
        app.set_backend(&backend);
        app.states().manage<platform::ForegroundWindow>(foreground);
    }
    void TearDown() override { insertion::clear_captured_monitor(); }

    Outcome call(const std::string& name, Json args = Json::object()) {
        Outcome out;
        framework::Reply reply([&](std::expected<Json, std::string> r) {
            if (r)
                out.ok = r->dump();
            else
                out.err = r.error();
        });
        EXPECT_TRUE(table.dispatch(app, framework::Invocation{"main", name, std::move(args)}, reply)) << name;
        return out;
    }

    test::FakeWindow& add_window(const std::string& label) {
        return backend.window_system.add(std::make_unique<test::FakeWindow>(label));
    }

    test::LogCapture logs;
    command::CommandTable table = build_command_table();
    test::FakeBackend backend;
    std::shared_ptr<test::FakeForegroundWindow> foreground = std::make_shared<test::FakeForegroundWindow>();
    framework::App app;
};

TEST_F(WindowCommands, OverlayCommandsWithoutTheWindow) {
    const std::pair<const char*, Json> calls[] = {
        {"show_overlay", Json::object()},
        {"hide_overlay", Json::object()},
        {"set_overlay_position", {{"x", 1}, {"y", 2}}},
        {"get_overlay_size", Json::object()},
        {"resize_overlay", {{"width", 1}, {"height", 2}}},
    };
    for (const auto& [name, args] : calls)
        EXPECT_EQ(call(name, args), err("Overlay window not found")) << name;
}

TEST_F(WindowCommands, OverlayCommands) {
    auto& overlay = add_window("overlay");
    insertion::set_captured_monitor_info(insertion::CapturedMonitorInfo{1.0, 0, 0, 1920, 1080});
    insertion::set_captured_taskbar_inset(insertion::TaskbarInset{40.0, true});
    foreground->active = 0x400001;

    EXPECT_EQ(call("show_overlay"), ok("null"));
    EXPECT_TRUE(overlay.visible);
    EXPECT_EQ(overlay.position, (framework::Point{760, 737}));
    EXPECT_EQ(foreground->activated, (std::vector<std::uint64_t>{0x400001}));

    EXPECT_EQ(call("get_overlay_size"), ok("[400,300]"));
    EXPECT_EQ(call("resize_overlay", {{"width", 500}, {"height", 200}}), ok("null"));
    EXPECT_EQ(overlay.position, (framework::Point{710, 837}));
    EXPECT_EQ(call("get_overlay_size"), ok("[500,200]"));
    EXPECT_EQ(call("set_overlay_position", {{"x", -5000}, {"y", 3}}), ok("null"));
    EXPECT_EQ(overlay.position, (framework::Point{-5000, 3}));
    EXPECT_EQ(call("hide_overlay"), ok("null"));
    EXPECT_FALSE(overlay.visible);

    EXPECT_EQ(call("resize_overlay", {{"width", 4294967296LL}, {"height", 1}}),
              err("invalid args `width` for command `resize_overlay`: invalid value: integer `4294967296`, "
                  "expected u32"));
    EXPECT_EQ(call("set_overlay_position", {{"x", 1}}),
              err("invalid args `y` for command `set_overlay_position`: command set_overlay_position missing "
                  "required key y"));
}

TEST_F(WindowCommands, FocusMainWindow) {
    EXPECT_EQ(call("focus_main_window"), err("Main window not found"));
    auto& main = add_window("main");
    EXPECT_EQ(call("focus_main_window"), ok("null"));
    EXPECT_TRUE(main.focused);
    EXPECT_FALSE(main.visible);  // focus only: a hidden window is not shown
    auto records = logs.with_message("Focused Voxlane main window");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].target, "voxlane_desktop_lib");
}

TEST_F(WindowCommands, VisibilityPreferences) {
    struct Case {
        const char* name;
        std::string command;
        Json args;
        Outcome reply;
        std::optional<std::string> event;  // payload of menu-bar-visibility-changed
    };
    const std::string prefix = "invalid args `config` for command `app_apply_visibility_config`: ";
    const Case cases[] = {
        {"menu bar off", "app_set_menu_bar_visibility", {{"visible", false}}, ok("null"), "false"},
        {"menu bar on", "app_set_menu_bar_visibility", {{"visible", true}}, ok("null"), "true"},
        {"config object",
         "app_apply_visibility_config",
         {{"config", {{"showInDock", false}, {"showInMenuBar", true}}}},
         ok("null"),
         "true"},
        {"config array",
         "app_apply_visibility_config",
         {{"config", Json::array({true, false})}},
         ok("null"),
         "false"},
        {"extra key",
         "app_apply_visibility_config",
         {{"config", {{"showInDock", true}, {"showInMenuBar", false}, {"launchAtLogin", true}}}},
         ok("null"),
         "false"},
        {"missing key",
         "app_apply_visibility_config",
         {{"config", {{"showInDock", true}}}},
         err(prefix + "missing field `showInMenuBar`"),
         std::nullopt},
        {"strings",
         "app_apply_visibility_config",
         {{"config", {{"showInMenuBar", "no"}, {"showInDock", "yes"}}}},
         err(prefix + "invalid type: string \"yes\", expected a boolean"),
         std::nullopt},
        {"short array",
         "app_apply_visibility_config",
         {{"config", Json::array({true})}},
         err(prefix + "invalid length 1, expected struct AppVisibilityConfig with 2 elements"),
         std::nullopt},
        {"long array",
         "app_apply_visibility_config",
         {{"config", Json::array({true, true, true})}},
         err(prefix + "invalid length 3, expected fewer elements in array"),
         std::nullopt},
        {"not a record",
         "app_apply_visibility_config",
         {{"config", 5}},
         err(prefix + "invalid type: integer `5`, expected struct AppVisibilityConfig"),
         std::nullopt},
        {"dock", "app_set_dock_visibility", {{"visible", false}}, ok("null"), std::nullopt},
        {"dock refused",
         "app_set_dock_visibility",
         {{"visible", "no"}},
         err("invalid args `visible` for command `app_set_dock_visibility`: invalid type: string \"no\", "
             "expected a boolean"),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.events.clear();
        EXPECT_EQ(call(c.command, c.args), c.reply);
        if (c.event) {
            ASSERT_EQ(backend.events.size(), 1u);
            EXPECT_EQ(backend.events[0].label, std::nullopt);
            EXPECT_EQ(backend.events[0].event, "menu-bar-visibility-changed");
            EXPECT_EQ(backend.events[0].payload_json, *c.event);
        } else {
            EXPECT_TRUE(backend.events.empty());
        }
    }
    EXPECT_EQ(logs.with_message("Menu bar visibility preference: hide").size(), 3u);
    EXPECT_EQ(logs.with_message("Menu bar visibility preference: show").size(), 2u);
    EXPECT_EQ(logs.with_message("Menu bar visibility preference: show")[0].target,
              "voxlane_desktop_lib::app_visibility");
    // Whatever was applied, the reported configuration is the constant one.
    EXPECT_EQ(call("app_get_visibility_config"), ok(R"({"showInDock":true,"showInMenuBar":true})"));
}

TEST_F(WindowCommands, SignInToken) {
    const std::string token =
        "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1c2VyLTEiLCJleHAiOjEwfQ.U0lHTkFUVVJFLVNFQ1JFVA";  // sub user-1, exp
                                                                                           // 10
    const auto before = transcription::token_generation();
    EXPECT_EQ(call("auth_is_authenticated"), ok("false"));
    EXPECT_EQ(call("auth_set_token", {{"token", token}}), ok("null"));
    EXPECT_EQ(call("auth_is_authenticated"), ok("true"));  // expired, still signed in
    EXPECT_EQ(call("auth_get_user_id"), ok(R"("user-1")"));
    EXPECT_EQ(call("auth_set_token", {{"token", "a.b"}}), ok("null"));
    EXPECT_EQ(call("auth_get_user_id"), ok("null"));
    EXPECT_EQ(logs.with_message("get_user_id: invalid JWT format").size(), 1u);
    EXPECT_EQ(call("auth_set_token", {{"token", nullptr}}), ok("null"));
    EXPECT_EQ(call("auth_is_authenticated"), ok("false"));
    EXPECT_EQ(call("auth_set_token", {{"token", token}}), ok("null"));
    EXPECT_EQ(call("auth_set_token"), ok("null"));  // a missing key clears too
    EXPECT_EQ(call("auth_is_authenticated"), ok("false"));
    EXPECT_EQ(call("auth_get_user_id"), ok("null"));
    EXPECT_EQ(transcription::token_generation(), before + 5);
    EXPECT_EQ(call("auth_set_token", {{"token", 5}}),
              err("invalid args `token` for command `auth_set_token`: invalid type: integer `5`, expected a "
                  "string"));
    for (const char* piece : {"U0lHTkFUVVJF", "eyJzdWIi", "eyJhbGci"}) EXPECT_FALSE(logs.any_contains(piece));
}

TEST_F(WindowCommands, TranscriptionSwitches) {
    EXPECT_EQ(call("transcription_is_native_enabled"), ok("true"));
    EXPECT_EQ(call("transcription_set_native_enabled", {{"enabled", false}}), ok("null"));
    EXPECT_FALSE(NATIVE_TRANSCRIPTION_ENABLED.load());
    EXPECT_EQ(call("transcription_is_native_enabled"), ok("false"));
    EXPECT_EQ(call("transcription_set_native_enabled", {{"enabled", true}}), ok("null"));
    EXPECT_EQ(logs.with_message("Native transcription disabled").size(), 1u);
    EXPECT_EQ(logs.with_message("Native transcription enabled")[0].target,
              "voxlane_desktop_lib::transcription");

    EXPECT_EQ(call("set_tutorial_mode", {{"enabled", true}}), ok("null"));
    EXPECT_TRUE(TUTORIAL_MODE.load());
    EXPECT_EQ(call("set_tutorial_mode", {{"enabled", false}}), ok("null"));
    EXPECT_FALSE(TUTORIAL_MODE.load());
    EXPECT_EQ(logs.with_message("Transcription save disabled (tutorial mode)").size(), 1u);
    EXPECT_EQ(logs.with_message("Transcription save enabled").size(), 1u);
    EXPECT_EQ(call("set_tutorial_mode"),
              err("invalid args `enabled` for command `set_tutorial_mode`: command set_tutorial_mode missing "
                  "required key enabled"));
}

TEST_F(WindowCommands, PlatformCommands) {
    EXPECT_EQ(call("check_dmg_mounted"), ok("null"));
    EXPECT_EQ(call("cleanup_dmg", {{"volumePath", "/Volumes/Voxlane"}, {"trashDmg", true}}), ok("null"));
    EXPECT_EQ(
        call("cleanup_dmg", {{"volumePath", "/Volumes/Voxlane"}}),
        err("invalid args `trashDmg` for command `cleanup_dmg`: command cleanup_dmg missing required key "
            "trashDmg"));

    const char* lang = std::getenv("LANGUAGE");
    ::setenv("LANGUAGE", "de_AT:de", 1);
    EXPECT_EQ(call("get_system_locale"), ok(R"("de-AT")"));
    if (lang)
        ::setenv("LANGUAGE", lang, 1);
    else
        ::unsetenv("LANGUAGE");

    EXPECT_EQ(call("save_audio_to_downloads", {{"bytes", Json::array({1, 256})}, {"filename", "x.wav"}}),
              err("invalid args `bytes` for command `save_audio_to_downloads`: invalid value: integer `256`, "
                  "expected u8"));
}

}  // namespace
}  // namespace voxlane::shell
