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

// What an earlier test played while nobody recorded may still wait in the pipe: 8 KiB once
// mic-feed has sized it, 64 KiB if another writer filled it first.
constexpr std::size_t k_stale = 65536;

// A folder of this test's own: other checkouts may run the same tests on the machine at once.
struct TempDir {
    TempDir() {
        char tmpl[] = "/tmp/voxlane-rig-test-XXXXXX";
        if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
        path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

// The captured bytes so far; 0 while parec has not made the file.
std::uintmax_t captured(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    return ec ? 0 : size;
}

// parec recording the test microphone into `file`, once its stream is connected (null if never).
std::unique_ptr<ChildProcess> record_microphone(const std::filesystem::path& file) {
    auto parec = std::make_unique<ChildProcess>(std::vector<std::string>{
        "sh", "-c",
        "exec parec --raw --format=s16le --rate=48000 --channels=1 -d voxlane_mic > " + file.string()});
    const bool connected = PasteTarget::wait_until(
        [] {
            return !ChildProcess::run({"pactl", "list", "short", "source-outputs"}).second.empty();
        },
        std::chrono::seconds(20));
    return connected ? std::move(parec) : nullptr;
}

TEST(PasteTarget, TypedTextReachesItsFileAndACopyRunsUnderAnotherName) {
    TempDir dir;
    const auto copy = dir.path / "gedit";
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
    TempDir dir;
    const auto file = dir.path / "parec.raw";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items.front());
        auto parec = record_microphone(file);
        ASSERT_TRUE(parec);
        const auto fed = voxlane::testing::mic_feed(c.items, 100, 100);
        EXPECT_EQ(fed.dropped, 0u);
        if (c.content_bytes) {
            EXPECT_EQ(fed.bytes, c.content_bytes + 2 * 9600);
        } else {
            EXPECT_GT(fed.bytes, 2 * 9600u + 96000u);  // a sentence lasts more than a second
        }
        EXPECT_TRUE(
            PasteTarget::wait_until([&] { return captured(file) >= fed.bytes; }, std::chrono::seconds(20)));
        parec->stop();
        EXPECT_GE(captured(file), fed.bytes);
        EXPECT_LE(captured(file), fed.bytes + k_stale);
    }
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

TEST(MicFeed, KeepFeedsSilenceUntilStopped) {
    TempDir dir;
    const auto file = dir.path / "parec.raw";
    auto parec = record_microphone(file);
    ASSERT_TRUE(parec);
    ChildProcess feed({VOXLANE_MIC_FEED_PATH, "--keep", "--lead-ms", "0", "--trail-ms", "0"});
    // Two seconds of silence arrive, and more keeps coming until mic-feed is stopped.
    EXPECT_TRUE(
        PasteTarget::wait_until([&] { return captured(file) >= 2 * 96000; }, std::chrono::seconds(30)));
    EXPECT_EQ(feed.stop(), 0);
    const auto line = feed.read_line(std::chrono::seconds(5));
    ASSERT_TRUE(line && line->starts_with("wrote ")) << line.value_or("nothing");
    const auto fed = voxlane::testing::Fed::parse(line->substr(6));
    EXPECT_EQ(fed.dropped, 0u);
    EXPECT_GE(fed.bytes + k_stale, 2 * 96000u);
    parec->stop();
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
