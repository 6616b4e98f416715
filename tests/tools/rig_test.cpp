// The rig on the test desktop: typing into paste-target reaches its file, mic-feed's bytes come
// back from the microphone with the written length, and held keys are always released.
#include "tools/rig.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

// Xlib's macros (None, Bool, Status) clash with GoogleTest's names, so it comes last.
// clang-format off
#include <X11/Xlib.h>
// clang-format on

namespace {

using voxlane::testing::ChildProcess;
using voxlane::testing::KeyHold;
using voxlane::testing::MicFeed;
using voxlane::testing::PasteTarget;

bool key_down(const char* keysym_name) {
    std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display) throw std::runtime_error("no X display");
    char keys[32];
    XQueryKeymap(display.get(), keys);
    const KeyCode code = XKeysymToKeycode(display.get(), XStringToKeysym(keysym_name));
    return (keys[code / 8] & (1 << (code % 8))) != 0;
}

TEST(PasteTarget, TypedTextReachesItsFileAndACopyRunsUnderAnotherName) {
    const auto copy = std::filesystem::temp_directory_path() / "gedit";
    std::filesystem::copy_file(VOXLANE_PASTE_TARGET_PATH, copy,
                               std::filesystem::copy_options::overwrite_existing);
    struct Case {
        std::string program, title, typed;
    };
    for (const Case& c : {Case{VOXLANE_PASTE_TARGET_PATH, "Notes - Editor", "Hello, world 123"},
                          Case{copy.string(), "Draft (unsaved)", "it's 50% done: [ok]!"}}) {
        SCOPED_TRACE(c.title);
        PasteTarget target(c.title, c.program);
        EXPECT_EQ(target.text(), "");
        ASSERT_TRUE(target.wait_active()) << "active window " << voxlane::testing::active_window();
        EXPECT_EQ(voxlane::testing::xdotool({"getwindowname", std::to_string(target.window_id())}).second,
                  c.title + "\n");
        ASSERT_EQ(voxlane::testing::xdotool({"type", "--delay", "10", c.typed}).first, 0);
        EXPECT_TRUE(target.wait_for_text(c.typed)) << "holds \"" << target.text() << "\"";
        EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(target.pid()) + "/exe"), c.program);
    }
    std::filesystem::remove(copy);
}

// Captures the microphone with parec while mic-feed writes, and compares the lengths.
TEST(MicFeed, WhatItWritesComesBackFromTheMicrophoneWithItsLength) {
    struct Case {
        std::vector<std::string> items;
        std::size_t content_bytes;  // 0: not known in advance (speech)
    };
    const std::vector<Case> cases = {
        {{"say:the quick brown fox jumps over the lazy dog"}, 0},
        {{"tone:440:500", "silence:300"}, 48000 + 28800},
    };
    // What an earlier test played while nobody recorded may still wait in the pipe (8 KiB at most).
    constexpr std::size_t k_stale = 8192;
    const auto file = std::filesystem::temp_directory_path() / "voxlane-rig-parec.raw";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items.front());
        ChildProcess parec(
            {"sh", "-c",
             "exec parec --raw --format=s16le --rate=48000 --channels=1 -d voxlane_mic > " + file.string()});
        ASSERT_TRUE(PasteTarget::wait_until(
            [] {
                return !ChildProcess::run({"pactl", "list", "short", "source-outputs"}).second.empty();
            },
            std::chrono::seconds(20)));
        const auto fed = voxlane::testing::mic_feed(c.items, 100, 100);
        EXPECT_EQ(fed.dropped, 0u);
        if (c.content_bytes) {
            EXPECT_EQ(fed.bytes, c.content_bytes + 2 * 9600);
        } else {
            EXPECT_GT(fed.bytes, 2 * 9600u + 96000u);  // a sentence lasts more than a second
        }
        EXPECT_TRUE(PasteTarget::wait_until([&] { return std::filesystem::file_size(file) >= fed.bytes; },
                                            std::chrono::seconds(20)));
        parec.stop();
        EXPECT_GE(std::filesystem::file_size(file), fed.bytes);
        EXPECT_LE(std::filesystem::file_size(file), fed.bytes + k_stale);
    }
    std::filesystem::remove(file);
}

TEST(MicFeed, ServeModePlaysItemsBetweenSilenceAndRefusesBadOnes) {
    MicFeed mic;
    EXPECT_EQ(mic.play("tone:1000:250").bytes, 24000u);
    EXPECT_EQ(mic.play("silence:100").bytes, 9600u);
    EXPECT_THROW(mic.play("wav:/no/such/file.wav"), std::runtime_error);
    // Nobody records here: the microphone hears nothing of it, and mic-feed does not block.
    const auto said = mic.play("say:hello");
    EXPECT_GT(said.bytes, 9600u);
    EXPECT_EQ(said.dropped, said.bytes);
}

void hold_and_fail() {
    KeyHold hold("Shift_L");
    ASSERT_TRUE(key_down("Shift_L"));
    FAIL() << "the test fails while the key is held";
}

TEST(KeyHold, AHeldKeyIsReleasedWhenTheTestFails) {
    EXPECT_FATAL_FAILURE(hold_and_fail(), "the test fails while the key is held");
    EXPECT_FALSE(key_down("Shift_L"));
}

TEST(KeyHold, TheShellHelperReleasesWhenItsTimeIsUpOrWhenStopped) {
    ASSERT_EQ(ChildProcess::run({VOXLANE_KEY_HOLD_PATH, "Control_L", "50"}).first, 0);
    EXPECT_FALSE(key_down("Control_L"));

    ChildProcess hold({VOXLANE_KEY_HOLD_PATH, "Control_L", "600000"});
    ASSERT_EQ(hold.read_line(std::chrono::seconds(20)), "down");
    EXPECT_TRUE(key_down("Control_L"));
    EXPECT_EQ(hold.stop(), 143);
    EXPECT_FALSE(key_down("Control_L"));
}

}  // namespace
