// The dictation rig for GoogleTests on the test desktop (scripts/test-env): a paste-target window,
// the microphone feeder and XTest keys. Link the test with voxlane_rig (CMake), which builds
// paste-target and gives the tools' paths.
//
//   voxlane::testing::PasteTarget target("Notes - Editor");
//   ASSERT_TRUE(target.wait_active());
//   voxlane::testing::MicFeed mic;                    // silence until it is told otherwise
//   { voxlane::testing::KeyHold hold("Insert"); mic.play("say:hello world"); }  // released here
//   EXPECT_TRUE(target.wait_for_text("hello world "));
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tools/child_process.h"

namespace voxlane::testing {

// Runs xdotool with these arguments; returns its exit code and output.
inline std::pair<int, std::string> xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return ChildProcess::run(std::move(args));
}

// The X window id of the active window (_NET_ACTIVE_WINDOW), 0 when none.
inline unsigned long active_window() {
    auto [rc, out] = xdotool({"getactivewindow"});
    return rc == 0 ? std::stoul(out) : 0;
}

// A paste-target window in its own process. `program` may be a copy of the tool under another name.
class PasteTarget {
  public:
    explicit PasteTarget(const std::string& title, const std::string& program = VOXLANE_PASTE_TARGET_PATH)
        : m_file(make_file()), m_process({program, "--text-file", m_file.string(), title}) {
        auto line = m_process.read_line(std::chrono::seconds(20));
        if (!line) throw std::runtime_error("paste-target did not map its window");
        m_window = std::stoul(*line);
    }

    ~PasteTarget() {
        m_process.stop();
        std::error_code ec;
        std::filesystem::remove_all(m_file.parent_path(), ec);
    }

    [[nodiscard]] unsigned long window_id() const { return m_window; }
    [[nodiscard]] pid_t pid() const { return m_process.pid(); }

    // The entry's text as last written.
    [[nodiscard]] std::string text() const {
        std::ifstream in(m_file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Waits until the entry holds exactly `expected`.
    bool wait_for_text(const std::string& expected,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return wait_until([&] { return text() == expected; }, timeout);
    }

    // Waits until this window is the active one.
    bool wait_active(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return wait_until([&] { return active_window() == m_window; }, timeout);
    }

    // Asks the window manager to activate this window and waits for it.
    bool activate(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        xdotool({"windowactivate", std::to_string(m_window)});
        return wait_active(timeout);
    }

    template <typename Pred>
    static bool wait_until(Pred pred, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

  private:
    static std::filesystem::path make_file() {
        char tmpl[] = "/tmp/voxlane-paste-target-XXXXXX";
        if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
        return std::filesystem::path(tmpl) / "text";
    }

    std::filesystem::path m_file;
    ChildProcess m_process;
    unsigned long m_window = 0;
};

// What mic-feed played: bytes (s16le, 48 kHz, mono) and those of them that nobody was recording.
struct Fed {
    std::size_t bytes = 0;
    std::size_t dropped = 0;
    // From "BYTES dropped BYTES".
    static Fed parse(const std::string& text) {
        Fed fed;
        if (std::sscanf(text.c_str(), "%zu dropped %zu", &fed.bytes, &fed.dropped) != 2)
            throw std::runtime_error("mic-feed: unreadable answer " + text);
        return fed;
    }
};

// mic-feed in serve mode: writes silence into the test microphone until play() gives it an item
// ("say:TEXT", "wav:FILE", "tone:HZ:MS", "silence:MS"); stops with the object.
class MicFeed {
  public:
    MicFeed() : m_process({VOXLANE_MIC_FEED_PATH, "--serve"}) {}

    // Plays one item in real time and returns once its last byte is written. Throws on a refused
    // item or when mic-feed does not answer.
    Fed play(const std::string& item, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        m_process.write_line(item);
        auto line = m_process.read_line(timeout);
        if (!line || !line->starts_with("done "))
            throw std::runtime_error("mic-feed: " + line.value_or("no answer"));
        return Fed::parse(line->substr(5));
    }

  private:
    ChildProcess m_process;
};

// One-shot mic-feed: the items with lead and trail silence, in real time.
inline Fed mic_feed(std::vector<std::string> items, int lead_ms = 200, int trail_ms = 200) {
    items.insert(items.begin(), {VOXLANE_MIC_FEED_PATH, "--lead-ms", std::to_string(lead_ms), "--trail-ms",
                                 std::to_string(trail_ms)});
    auto [rc, out] = ChildProcess::run(std::move(items));
    if (rc != 0 || !out.starts_with("wrote ")) throw std::runtime_error("mic-feed failed: " + out);
    return Fed::parse(out.substr(6));
}

// Holds a key down through XTest for the object's lifetime: the key goes up in the destructor,
// also when an assertion ends the test early.
class KeyHold {
  public:
    explicit KeyHold(std::string key) : m_key(std::move(key)) {
        if (xdotool({"keydown", m_key}).first != 0)
            throw std::runtime_error("xdotool keydown " + m_key + " failed");
    }
    ~KeyHold() { xdotool({"keyup", m_key}); }
    KeyHold(const KeyHold&) = delete;
    KeyHold& operator=(const KeyHold&) = delete;

  private:
    std::string m_key;
};

}  // namespace voxlane::testing
