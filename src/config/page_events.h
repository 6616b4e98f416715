// The events the pages may send to each other with the bridge's emit and emit_to: the overlay's
// contract and the few announcements between the windows. The native side's events are not pages'
// to send, so a page cannot fake a key press or a finished transcription.
#pragma once

#include <span>
#include <string_view>

#include "framework/context.h"

namespace voxlane::config {

// The events the page of `window` may send; empty for any other window.
[[nodiscard]] std::span<const std::string_view> page_events(std::string_view window);

// The framework's check over page_events(). A refused emit fails with "Event {} not allowed by ACL".
[[nodiscard]] framework::PageEventCheck make_page_event_check();

}  // namespace voxlane::config
