// The script every page of our own windows receives at document start, in the top frame only.
#pragma once

#include <string>
#include <string_view>

namespace voxlane::framework {

// The bridge for the window `label`. `token` is the webview's secret: it lives only in a closure of
// the injected script, so a call that does not carry it did not come from our top-frame bridge.
//
// The page sees a frozen `window.__VOXLANE__`:
//   invoke(cmd, args = {}) -> Promise (resolves with the JSON result, rejects with the error text)
//   listen(event, handler) -> Promise<remover>; handler receives { event, payload }
//   unlisten(event, handler), emit(event, payload), emit_to(label, event, payload)
//   label: the window's label
// Elements carrying the attribute `data-voxlane-drag-region` move the window when dragged.
// The window itself raises "window:focus" and "window:blur" to its own page, and
// "window:page-reloaded" ({ "reason": "crashed" | "unresponsive" | "memory" | "ended" }) once the page
// that replaced one whose web process ended listens for it.
// With `reports_shape` the page calls k_shape_notice whenever what it draws may have changed.
[[nodiscard]] std::string bridge_script(std::string_view label, std::string_view token, bool reports_shape = false);

// The bridge's own call that says the page's drawing may have changed; it never reaches a handler.
inline constexpr std::string_view k_shape_notice = "__shape_changed";

}  // namespace voxlane::framework
