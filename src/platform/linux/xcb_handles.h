#pragma once
// Owning handles for an XCB connection and for XCB's replies, which the caller frees.
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace voxlane::platform::xcb {

struct ConnectionDeleter {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionDeleter>;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

}  // namespace voxlane::platform::xcb
