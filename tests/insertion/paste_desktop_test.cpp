// Pasting into a paste-target window on the test desktop: the real clipboard (served by this
// process's GTK main loop, which the test thread turns), XTest keys, and xclip as the other program
// that owned the clipboard before.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>

#include "fakes/log_capture.h"
#include "framework/app.h"
#include "insertion/keyboard.h"
#include "platform/clipboard.h"
#include "platform/keyboard.h"
#include "plugins/support/glib_backend.h"
#include "tools/rig.h"
// Xlib after GoogleTest: it defines the macro Bool.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace voxlane::insertion {
namespace {

namespace fs = std::filesystem;
using testing::PasteTarget;


// A shell command's exit status and standard output, run while the selection is served.
std::pair<int, std::string> shell(const std::string& command) {
    // A command that asks for this process's selection gets its answer from the GTK main loop, so
    // the loop has to turn while the shell runs. Blocking the test thread in fread instead would
    // leave xclip waiting for an owner that cannot reply.
    return test::while_pumping([command] {
        std::string out;
        FILE* p = popen(command.c_str(), "r");
        // A failed start gives -1 with no output, which the callers' comparison with 0 treats like
        // a failing command.
        if (!p) return std::pair(-1, out);
        char buf[4096];
        while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        // pclose returns the wait status, not the bare exit code: an exit code of 1 arrives as 256
        // on Linux. The callers therefore compare it with 0 and nothing else.
        return std::pair(pclose(p), out);
    });
}

// The fixture joins a real app to the desktop's clipboard and keyboard. The helpers either turn
// the main loop themselves or go through shell(), which does, because a selection owned by this
// process is served from that loop.
class PasteDesktop : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
    void SetUp() override {
        app.set_backend(&backend);
        // The process id keeps test processes running side by side out of each other's directory.
        dir = fs::temp_directory_path() / ("voxlane-paste-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Another program copies: xclip stays behind to serve it.
    void copy_elsewhere(const std::string& data, const std::string& type = "UTF8_STRING") {
        const fs::path file = dir / "copy";
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before xclip opens the file. Binary mode and the string's own length keep NUL bytes in
        // image data.
        std::ofstream(file, std::ios::binary) << data;
        // The copy of xclip that stays behind inherits standard output. Without the redirect it
        // would hold the pipe open, and the read loop in shell() would not reach its end.
        ASSERT_EQ(shell("xclip -selection clipboard -t " + type + " -i " + file.string() + " >/dev/null 2>&1").first, 0);
        ASSERT_TRUE(clipboard_is(type, data));
    }
    // Waits until the clipboard offers `data` as `type`.
    bool clipboard_is(const std::string& type, const std::string& data) {
        // The comparison is of the whole output, byte for byte, and each try starts a new xclip,
        // so a change of owner between tries is seen.
        return PasteTarget::wait_until([&] { return shell("xclip -o -selection clipboard -t " + type).second == data; },
                                       std::chrono::seconds(20));
    }
    bool clipboard_has_no_owner() {
        // With no owner there is nobody to answer the TARGETS request, so xclip fails. Asking for
        // TARGETS rather than a text type avoids mistaking an image owner for none.
        return PasteTarget::wait_until(
            [&] { return shell("xclip -o -selection clipboard -t TARGETS 2>/dev/null").first != 0; },
            std::chrono::seconds(20));
    }
    std::expected<KeyboardResult, KeyboardError> paste(const std::string& text) {
        return test::while_pumping([&] { return insert_text_for_app(app, text, {}, std::nullopt); });
    }
    // Waits, serving the selection, until the target's entry holds `text`.
    static bool lands(PasteTarget& target, const std::string& text) {
        return test::pump_until([&] { return target.text() == text; }, std::chrono::seconds(20));
    }
    // The bound of 20 seconds leaves ample room for the restore lines, which come 2000 ms after a
    // paste.
    bool logged(const std::string& message) {
        return test::pump_until([&] { return !logs.with_message(message).empty(); }, std::chrono::seconds(20));
    }

    // Members are destroyed in reverse order, so the log capture and the backend, which the app
    // holds by pointer, both outlive the app.
    test::LogCapture logs;
    test::GlibBackend backend;
    framework::App app;
    fs::path dir;
};

TEST_F(PasteDesktop, PastedTextLandsAndTheEarlierClipboardComesBack) {
    // The fixed seed gives the same bytes on every run, so a failure with image data can be
    // repeated.
    std::mt19937 random(7);
    std::string image(200 * 1024, '\0');
    for (auto& c : image) c = char(random());
    // A screenshot-sized image, well over what a small snapshot bound would keep.
    std::string photo(6'300'000, '\0');
    for (auto& c : photo) c = char(random());
    struct Case {
        const char* name;
        std::string type;  // empty: no owner before
        std::string data;
    } cases[] = {{"text", "UTF8_STRING", "kept for later"},
                 {"image", "image/png", image},
                 {"6.3 MB image", "image/png", photo},
                 {"no owner", "", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both image cases wait for the same "0 chars" line. Without this clear, the second would
        // find the first one's line and check the clipboard before its own restore.
        logs.clear();
        if (c.type.empty()) {
            copy_elsewhere("x");
            // Taking the selection and letting it go leaves it without an owner.
            ASSERT_TRUE(test::while_pumping([&] { return platform::clipboard_service(app)->restore({}).has_value(); }));
            ASSERT_TRUE(clipboard_has_no_owner());
        } else {
            copy_elsewhere(c.data, c.type);
        }
        PasteTarget target("Notes - Editor");
        ASSERT_TRUE(target.activate());
        auto result = paste("Grüße, world");
        ASSERT_TRUE(result) << result.error().display();
        // The count is in code points: "Grüße, world" has 12, though it takes 14 bytes in UTF-8.
        EXPECT_EQ(*result, (KeyboardResult{true, 12, std::nullopt}));
        EXPECT_TRUE(lands(target, "Grüße, world"));
        // Waiting for this line puts the clipboard checks below after the restore. "kept for
        // later" has 14 characters; an image or an ownerless clipboard has no text and is logged
        // as 0.
        ASSERT_TRUE(logged(c.type == "UTF8_STRING" ? "[Clipboard] Restored original (14 chars) after 2000ms"
                                                   : "[Clipboard] Restored original (0 chars) after 2000ms"));
        if (c.type.empty())
            EXPECT_TRUE(clipboard_has_no_owner());
        else
            EXPECT_TRUE(clipboard_is(c.type, c.data));
        // Everything came back: nothing to tell the user.
        EXPECT_FALSE(logs.any_contains("[Clipboard] Not keeping"));
    }
}

// Above the bound the clipboard cannot come back: the user is told before the paste replaces it.
TEST_F(PasteDesktop, AClipboardAboveTheBoundIsAnnouncedBeforeThePasteReplacesIt) {
    std::vector<std::string> events;
    app.listen("overlay:toast", [&](const framework::Json& payload) {
        // Where the paste stood when the toast went out.
        events.push_back(payload.value("messageKey", "") +
                         (logs.any_contains("Text set to clipboard") ? " after" : " before"));
    });
    // One MiB over the snapshot bound, so the size alone decides that the image is not kept.
    std::string huge(platform::k_snapshot_max_bytes + 1024 * 1024, 'x');
    copy_elsewhere(huge, "image/png");
    PasteTarget target("Notes - Editor");
    ASSERT_TRUE(target.activate());
    auto result = paste("still pasted");
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_TRUE(lands(target, "still pasted"));
    // Comparing the whole vector also proves that the toast went out just once.
    EXPECT_EQ(events, std::vector<std::string>{"toast.clipboardNotKept before"});
    EXPECT_FALSE(logs.with_message("Clipboard content not kept for the restore: 1 of its forms (image/png)").empty());
}

TEST_F(PasteDesktop, ACopyWithinTheDelayIsKeptAndBackToBackPastesKeepTheOriginal) {
    PasteTarget target("Notes - Editor");
    ASSERT_TRUE(target.activate());

    copy_elsewhere("original");
    ASSERT_TRUE(paste("first"));
    // This copy comes while the first paste's restore is still pending. The restore has to notice
    // the new owner and leave it alone, or "original" would overwrite what the user just copied.
    copy_elsewhere("copied meanwhile");
    ASSERT_TRUE(logged("[Clipboard] User changed clipboard, skipping restore"));
    EXPECT_TRUE(clipboard_is("UTF8_STRING", "copied meanwhile"));

    // The skip line from the first half would otherwise fail the last check of this test.
    logs.clear();
    ASSERT_TRUE(paste(" second"));
    // The second of these pastes finds the first one's text on the clipboard. Had it saved that as
    // the original, the log would show the 7 characters of " second" instead of the 16 of "copied
    // meanwhile".
    ASSERT_TRUE(paste(" third"));
    EXPECT_TRUE(lands(target, "first second third"));
    ASSERT_TRUE(logged("[Clipboard] Restored original (16 chars) after 2000ms"));
    EXPECT_TRUE(clipboard_is("UTF8_STRING", "copied meanwhile"));
    EXPECT_TRUE(logs.with_message("[Clipboard] User changed clipboard, skipping restore").empty());
}

TEST_F(PasteDesktop, CapsLockUppercasesAndCountsCodePoints) {
    struct Case {
        bool caps;
        std::string text;
        // Uppercasing turns ß into SS, so six code points become seven, and the reported count
        // follows the text that lands, not the text passed in.
        std::string lands;
        std::uint64_t chars;
    } cases[] = {{true, "Straße", "STRASSE", 7}, {false, "Straße", "Straße", 6}, {false, "日本語", "日本語", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lands);
        PasteTarget target("Notes - Editor");
        ASSERT_TRUE(target.activate());
        if (c.caps) testing::xdotool({"key", "Caps_Lock"});
        ASSERT_EQ(platform::keyboard_service(app)->caps_lock_on(), c.caps);
        auto result = paste(c.text);
        // Caps Lock is state of the X server and outlasts the test, so it is switched back before
        // the checks on the result can end the test early.
        if (c.caps) testing::xdotool({"key", "Caps_Lock"});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->chars_inserted, c.chars);
        EXPECT_TRUE(lands(target, c.lands));
    }
}

TEST_F(PasteDesktop, EmptyTextTouchesNothing) {
    copy_elsewhere("untouched");
    // Cleared after the copy, so the empty record list below speaks for the paste alone.
    logs.clear();
    auto result = paste("");
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (KeyboardResult{true, 0, std::nullopt}));
    EXPECT_TRUE(logs.records().empty());
    EXPECT_TRUE(clipboard_is("UTF8_STRING", "untouched"));
}

// The real injector, refusing the "v" key once Control is down.
class RefusingKeyboard final : public platform::Keyboard {
  public:
    // A failure to make the real injector is passed on unchanged; a working one is wrapped, and
    // the wrapper owns it.
    std::expected<std::unique_ptr<platform::KeyInjector>, std::string> make_injector() override {
        auto real = m_real->make_injector();
        if (!real) return real;
        return std::make_unique<Refusing>(std::move(*real));
    }
    // A fixed answer keeps the text from being uppercased, whatever the desktop's Caps Lock says.
    bool caps_lock_on() override { return false; }
    std::expected<std::unique_ptr<platform::KeyObserver>, std::string> observe_enter(
        std::function<void()> cb) override {
        return m_real->observe_enter(std::move(cb));
    }

  private:
    // Everything but pressing V reaches the server. Control really goes down, so its release is
    // something the server can confirm.
    struct Refusing final : platform::KeyInjector {
        explicit Refusing(std::unique_ptr<platform::KeyInjector> real) : real(std::move(real)) {}
        std::expected<void, std::string> key_down(platform::InjectedKey key) override {
            if (key == platform::InjectedKey::V) return std::unexpected("refused by the test");
            return real->key_down(key);
        }
        std::expected<void, std::string> key_up(platform::InjectedKey key) override { return real->key_up(key); }
        bool wait_modifiers_released(std::chrono::milliseconds b) override { return real->wait_modifiers_released(b); }
        std::unique_ptr<platform::KeyInjector> real;
    };
    std::shared_ptr<platform::Keyboard> m_real = platform::make_x11_keyboard();
};

// A connection of its own asks the server for the key state instead of relying on what the
// injector believes. The map has one bit per keycode: a keycode of 37 would be bit 5 of byte 4.
bool control_down_on_server() {
    Display* d = XOpenDisplay(nullptr);
    char keys[32] = {};
    XQueryKeymap(d, keys);
    const KeyCode code = XKeysymToKeycode(d, XK_Control_L);
    XCloseDisplay(d);
    return keys[code / 8] & (1 << (code % 8));
}

TEST_F(PasteDesktop, AFailedChordLeavesNoKeyDownAndThePastedTextOnTheClipboard) {
    // Managed before the paste, so that the insertion picks up this keyboard.
    app.states().manage<platform::Keyboard>(std::make_shared<RefusingKeyboard>());
    copy_elsewhere("before");
    auto result = paste("dictated");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), KeyboardError::Kind::KeySendFailed);
    EXPECT_EQ(result.error().display(), "Failed to send key: refused by the test");
    EXPECT_FALSE(control_down_on_server());
    EXPECT_TRUE(clipboard_is("UTF8_STRING", "dictated"));
    // Waiting half a second past the restore delay shows that the failed paste left no restore
    // pending. The user can still paste "dictated" by hand.
    test::pump_for(k_clipboard_restore_delay + std::chrono::milliseconds(500));
    EXPECT_TRUE(clipboard_is("UTF8_STRING", "dictated"));
}

}  // namespace
}  // namespace voxlane::insertion
