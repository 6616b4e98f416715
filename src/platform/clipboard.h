// The desktop clipboard (the X11 CLIPBOARD selection), served by GTK on the main loop.
//
// Every operation posts its work to the main loop and waits for GTK's callbacks, so the main loop
// keeps serving the selection (ours included) while another program answers. Call them from worker
// threads only: on the main thread they would wait for themselves.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace voxlane::framework {
class App;
}

namespace voxlane::platform {

// What the clipboard offered at one moment: each data target with its bytes, text targets first.
struct ClipboardSnapshot {
    struct Target {
        std::string name;  // "UTF8_STRING", "image/png", ...
        std::string type;  // the type atom's name the owner answered with
        int format = 8;
        std::string data;
        bool operator==(const Target&) const = default;
    };
    bool had_owner = false;
    std::vector<Target> targets;
    std::optional<std::string> text;  // the UTF-8 text, when a text target was kept
    // Data targets the owner offered that the snapshot could not keep: putting it back would lose them.
    std::vector<std::string> dropped;
    bool operator==(const ClipboardSnapshot&) const = default;
};

// Limits of one snapshot: beyond them targets are dropped (with a warn line and in `dropped`), text
// first kept. The size bound is what a copied screenshot or photo needs while staying well inside
// memory; an owner gets k_snapshot_answer_ms to answer at all and k_snapshot_max_ms for all of it.
inline constexpr std::size_t k_snapshot_max_bytes = 64 * 1024 * 1024;
inline constexpr int k_snapshot_answer_ms = 300;
inline constexpr int k_snapshot_max_ms = 3000;

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // Everything the clipboard offers now, within the limits above.
    [[nodiscard]] virtual ClipboardSnapshot snapshot() = 0;
    // The clipboard's text; none when it holds no text. Error: "No clipboard" without a display.
    [[nodiscard]] virtual std::expected<std::optional<std::string>, std::string> read_text() = 0;
    // Takes the clipboard with `text` as its whole content; we keep serving it until someone else
    // takes it or restore() hands it back.
    [[nodiscard]] virtual std::expected<void, std::string> set_text(const std::string& text) = 0;
    // Puts a snapshot back; one without an owner or without any kept target leaves the clipboard
    // without an owner.
    [[nodiscard]] virtual std::expected<void, std::string> restore(const ClipboardSnapshot& snapshot) = 0;
};

// The clipboard of `app`'s display, created and registered on first use. Tests register their own
// (a std::shared_ptr<Clipboard>) before the first use.
[[nodiscard]] std::shared_ptr<Clipboard> clipboard_service(framework::App& app);

}  // namespace voxlane::platform
