#include "framework/first_paint_report.h"

#include <cstdio>

namespace voxlane::framework {

namespace {

// The second animation frame after the load: the first one's callbacks run before that frame is
// drawn, the second's once it has been. Loading screens and empty pages alike get here, where a
// first-contentful-paint entry exists only for pages that paint text or images.
constexpr const char* k_probe = R"(
return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => {
  const nav = performance.getEntriesByType('navigation')[0];
  resolve(`painted ${performance.timeOrigin + performance.now()} loaded ${performance.timeOrigin + (nav ? nav.loadEventEnd : 0)}`);
})));
)";

void on_probe(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (!value) {
        std::fprintf(stderr, "first-paint probe failed: %s\n", error ? error->message : "");
        if (error) g_error_free(error);
        return;
    }
    char* text = jsc_value_to_string(value);
    std::printf("%s\n", text ? text : "");
    std::fflush(stdout);
    g_free(text);
    g_object_unref(value);
}

}  // namespace

void report_first_paint(WebKitWebView* view) {
    webkit_web_view_call_async_javascript_function(view, k_probe, -1, nullptr, nullptr, nullptr, nullptr,
                                                   on_probe, nullptr);
}

}  // namespace voxlane::framework
