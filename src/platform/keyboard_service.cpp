/*
 * Hands out the one keyboard and one clipboard registered with an app. Each getter returns the
 * registered service or creates one and registers it through managed_or.
 */
#include "framework/app.h"
#include "platform/clipboard.h"
#include "platform/keyboard.h"

namespace voxlane::platform {

namespace {
// Registers `created` unless a concurrent first use won; answers whichever is registered.
template <class T>
std::shared_ptr<T> managed_or(framework::App& app, std::shared_ptr<T> created) {
    (void)app.states().manage<T>(std::move(created));
    return app.states().get<T>();
}
}  // namespace

std::shared_ptr<Keyboard> keyboard_service(framework::App& app) {
    if (auto existing = app.states().get<Keyboard>()) return existing;
    return managed_or<Keyboard>(app, make_x11_keyboard());
}

// Defined in linux/gtk_clipboard.cpp: a change to its parameters must be made in both places, or
// the link fails.
std::shared_ptr<Clipboard> make_gtk_clipboard(framework::App& app);

std::shared_ptr<Clipboard> clipboard_service(framework::App& app) {
    if (auto existing = app.states().get<Clipboard>()) return existing;
    return managed_or<Clipboard>(app, make_gtk_clipboard(app));
}

}  // namespace voxlane::platform
