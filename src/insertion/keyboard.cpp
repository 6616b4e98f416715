#include "insertion/keyboard.h"

#include <fmt/ranges.h>
#include <glib.h>

#include <memory>
#include <mutex>
#include <thread>

#include "framework/app.h"
#include "framework/log.h"
#include "platform/clipboard.h"
#include "platform/keyboard.h"

namespace voxlane::insertion {

namespace {

using namespace std::chrono_literals;

auto keyboard_log() { return log::module("keyboard"); }

constexpr const char* k_poisoned = "poisoned lock: another task failed inside";

// The clipboard side of pasting, one per application: the lock that orders pastes and restores, and
// the one restore still to come. Back-to-back pastes share that record, so the clipboard from before
// the first of them is what comes back.
struct PasteClipboardState {
    std::mutex lock;
    bool poisoned = false;  // an exception left a paste half-done while it held the lock
    struct Pending {
        std::string pasted;
        platform::ClipboardSnapshot original;
        framework::Runtime::TimerId timer = 0;
        std::uint64_t generation = 0;
    };
    std::optional<Pending> pending;
    std::uint64_t generations = 0;
};

// Marks the state poisoned when the scope is left by an exception.
class PoisonOnThrow {
  public:
    explicit PoisonOnThrow(bool& poisoned) : m_poisoned(poisoned) {}
    ~PoisonOnThrow() {
        if (std::uncaught_exceptions() > m_count) m_poisoned = true;
    }

  private:
    bool& m_poisoned;
    int m_count = std::uncaught_exceptions();
};

std::shared_ptr<PasteClipboardState> paste_state(framework::App& app) {
    if (auto existing = app.states().get<PasteClipboardState>()) return existing;
    (void)app.states().manage(std::make_shared<PasteClipboardState>());
    return app.states().get<PasteClipboardState>();
}

void restore_after_paste(const std::shared_ptr<PasteClipboardState>& state, platform::Clipboard& clipboard,
                         std::uint64_t generation) {
    std::lock_guard guard(state->lock);
    if (state->poisoned) {
        keyboard_log()->warn("[Clipboard] Failed to lock mutex for restore");
        return;
    }
    // A later paste took the record over, or ended it.
    if (!state->pending || state->pending->generation != generation) return;
    PasteClipboardState::Pending job = std::move(*state->pending);
    state->pending.reset();
    PoisonOnThrow poison(state->poisoned);
    auto now = clipboard.read_text();
    if (now && *now && **now == job.pasted) {
        if (auto restored = clipboard.restore(job.original); restored) {
            keyboard_log()->info("[Clipboard] Restored original ({} chars) after {}ms",
                                 job.original.text ? job.original.text->size() : 0,
                                 k_clipboard_restore_delay.count());
        } else {
            keyboard_log()->warn("[Clipboard] Failed to restore original: {}", restored.error());
        }
    } else {
        keyboard_log()->info("[Clipboard] User changed clipboard, skipping restore");
    }
}

// Schedules the pending record's restore (the caller holds the lock).
void arm_restore(framework::App& app, const std::shared_ptr<PasteClipboardState>& state,
                 const std::shared_ptr<platform::Clipboard>& clipboard) {
    auto& pending = *state->pending;
    pending.generation = ++state->generations;
    std::weak_ptr<PasteClipboardState> weak = state;
    pending.timer = app.runtime().after(k_clipboard_restore_delay,
                                        [weak, clipboard, generation = pending.generation] {
                                            if (auto s = weak.lock()) restore_after_paste(s, *clipboard, generation);
                                        });
}

}  // namespace

std::string KeyboardError::display() const {
    switch (m_kind) {
        case Kind::InitializationFailed:
            return "Failed to initialize keyboard simulation: " + m_text;
        case Kind::TypingFailed:
            return "Failed to type text: " + m_text;
        case Kind::KeySendFailed:
            break;
    }
    return "Failed to send key: " + m_text;
}

std::uint64_t count_code_points(std::string_view text) {
    return g_utf8_strlen(text.data(), gssize(text.size()));
}

nlohmann::ordered_json to_json(const KeyboardResult& result) {
    nlohmann::ordered_json out;
    out["success"] = result.success;
    out["chars_inserted"] = result.chars_inserted;
    out["error"] = result.error ? nlohmann::ordered_json(*result.error) : nlohmann::ordered_json(nullptr);
    return out;
}

std::expected<void, KeyboardError> send_paste_shortcut(framework::App& app) {
    auto injector = platform::keyboard_service(app)->make_injector();
    if (!injector) return std::unexpected(KeyboardError(KeyboardError::Kind::InitializationFailed, injector.error()));
    std::this_thread::sleep_for(50ms);
    // A modifier still held (the Alt of the paste hotkey's own chord) would make Ctrl+V another chord.
    (void)(*injector)->wait_modifiers_released(500ms);
    auto failed = [](std::string text) {
        return std::unexpected(KeyboardError(KeyboardError::Kind::KeySendFailed, std::move(text)));
    };
    // The injector releases whatever it still holds when it goes, so no early return leaves Control down.
    if (auto r = (*injector)->key_down(platform::InjectedKey::Control); !r) return failed(r.error());
    std::this_thread::sleep_for(20ms);
    if (auto r = (*injector)->key_down(platform::InjectedKey::V); !r) return failed(r.error());
    if (auto r = (*injector)->key_up(platform::InjectedKey::V); !r) return failed(r.error());
    std::this_thread::sleep_for(20ms);
    if (auto r = (*injector)->key_up(platform::InjectedKey::Control); !r) return failed(r.error());
    return {};
}

std::expected<KeyboardResult, KeyboardError> insert_text_for_app(framework::App& app, const std::string& input,
                                                                 const InsertOptions&,
                                                                 const std::optional<std::string>&) {
    if (input.empty()) return KeyboardResult{true, 0, std::nullopt};
    auto log = keyboard_log();
    std::string text = input;
    // A paste ignores Caps Lock; converting here is the only way it shows, as it would when typing.
    const bool caps = platform::keyboard_service(app)->caps_lock_on();
    if (caps) {
        log->info("insert_text: CAPS LOCK ON - converting to uppercase");
        gchar* upper = g_utf8_strup(input.data(), gssize(input.size()));
        text = upper;
        g_free(upper);
    }
    const std::uint64_t chars = count_code_points(text);
    log->info("insert_text_for_app: {} chars (caps_lock={})", chars, caps);
    log->info("paste_via_clipboard: {} chars (vm_mode={})", text.size(), false);

    auto state = paste_state(app);
    auto clipboard = platform::clipboard_service(app);
    auto typing_failed = [](std::string what) {
        return std::unexpected(KeyboardError(KeyboardError::Kind::TypingFailed, std::move(what)));
    };
    {
        std::lock_guard guard(state->lock);
        if (state->poisoned) return typing_failed(std::string("Failed to lock clipboard mutex: ") + k_poisoned);
        PoisonOnThrow poison(state->poisoned);
        std::this_thread::sleep_for(30ms);

        // While the clipboard still holds the text of the paste before, its original is what this
        // paste must give back too; anything else there is the user's new copy.
        std::optional<PasteClipboardState::Pending> carried = std::move(state->pending);
        state->pending.reset();
        if (carried) app.runtime().cancel(carried->timer);
        platform::ClipboardSnapshot original;
        if (carried) {
            auto now = clipboard->read_text();
            if (now && *now && **now == carried->pasted)
                original = carried->original;
            else
                carried.reset();
        }
        if (!carried) {
            original = clipboard->snapshot();
            // What the snapshot could not keep is gone once the paste takes the clipboard: the user
            // hears it first rather than finding the clipboard emptied later.
            if (!original.dropped.empty()) {
                log->warn("Clipboard content not kept for the restore: {} of its forms ({})", original.dropped.size(),
                          fmt::join(original.dropped, ", "));
                app.emit("overlay:toast", framework::OrderedJson{{"type", "warning"},
                                                                 {"messageKey", "toast.clipboardNotKept"},
                                                                 {"descriptionKey", "toast.clipboardNotKeptDesc"},
                                                                 {"duration", 8000}});
            }
        }
        log->info("Original clipboard saved: {} chars", original.text ? original.text->size() : 0);

        if (auto set = clipboard->set_text(text); !set) {
            if (carried) {
                // The clipboard still holds the earlier paste: its restore stays due.
                state->pending = std::move(carried);
                arm_restore(app, state, clipboard);
            }
            return typing_failed("Failed to set clipboard: " + set.error());
        }
        log->info("Text set to clipboard: {} chars", text.size());
        std::this_thread::sleep_for(10ms);
        log->info("Sending paste...");
        if (auto sent = send_paste_shortcut(app); !sent) return std::unexpected(sent.error());
        log->info("Cmd+V sent, returning immediately (clipboard restore scheduled in background)");
        state->pending = PasteClipboardState::Pending{text, std::move(original), 0, 0};
        arm_restore(app, state, clipboard);
    }
    log->info("paste_via_clipboard: complete");
    return KeyboardResult{true, chars, std::nullopt};
}

}  // namespace voxlane::insertion
