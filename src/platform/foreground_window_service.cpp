#include "framework/app.h"
#include "platform/foreground_window.h"

namespace voxlane::platform {

ForegroundWindow* foreground_window_service(framework::App& app) {
    if (auto existing = app.states().get<ForegroundWindow>()) return existing.get();
    std::shared_ptr<ForegroundWindow> created = make_foreground_window();
    if (!created) return nullptr;
    // A concurrent first use may have registered one already; `get` answers whichever won.
    (void)app.states().manage<ForegroundWindow>(created);
    return app.states().get<ForegroundWindow>().get();
}

}  // namespace voxlane::platform
