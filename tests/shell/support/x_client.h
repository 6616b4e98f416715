// A test's own X connection: finding the program's windows and acting as the window manager would.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

struct _XDisplay;

namespace voxlane::testing {

class XClient {
  public:
    using WindowId = unsigned long;
    XClient();
    [[nodiscard]] bool connected() const { return m_dpy != nullptr; }

    // The managed top-level window of `pid` titled `title`, or 0.
    [[nodiscard]] WindowId find(pid_t pid, const std::string& title) const;
    [[nodiscard]] bool viewable(WindowId w) const;
    // The window manager's close request (WM_DELETE_WINDOW), as when the user closes the window.
    void request_close(WindowId w) const;

  private:
    [[nodiscard]] std::vector<unsigned long> cardinals(WindowId w, const char* property,
                                                       unsigned long type) const;
    std::unique_ptr<_XDisplay, int (*)(_XDisplay*)> m_dpy;
};

}  // namespace voxlane::testing
