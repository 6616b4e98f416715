/*
 * Turns a Fn-key event into one line of text by visiting the variant with one overload per
 * alternative, so an alternative added without its overload fails to compile.
 */
#include "hotkey/fn_key/fn_key_event.h"

#include <fmt/format.h>

namespace voxlane::hotkey::fn_key {

namespace {

struct Describe {
    std::string operator()(const FnPressed& e) const {
        // Doubled braces are fmt's escape for literal ones; the single pair inside takes the
        // value, giving FnPressed{notes_mode=true}.
        return fmt::format("FnPressed{{notes_mode={}}}", e.notes_mode);
    }
    std::string operator()(const FnReleased& e) const {
        return fmt::format("FnReleased{{notes_mode={}, instant_ms={}}}", e.notes_mode, e.instant_ms);
    }
    std::string operator()(const AltPressed& e) const {
        return fmt::format("AltPressed{{instant_ms={}}}", e.instant_ms);
    }
    // Alternatives without fields are written as the bare name, with no braces.
    std::string operator()(const EscapePressed&) const { return "EscapePressed"; }
    std::string operator()(const LockRecording& e) const {
        return fmt::format("LockRecording{{notes_mode={}}}", e.notes_mode);
    }
    std::string operator()(const StopLockedRecording& e) const {
        return fmt::format("StopLockedRecording{{notes_mode={}}}", e.notes_mode);
    }
    std::string operator()(const QuickTapDiscard&) const { return "QuickTapDiscard"; }
    std::string operator()(const QuickTapTimeout&) const { return "QuickTapTimeout"; }
};

}  // namespace

std::string to_string(const FnKeyEvent& event) { return std::visit(Describe{}, event); }

}  // namespace voxlane::hotkey::fn_key
