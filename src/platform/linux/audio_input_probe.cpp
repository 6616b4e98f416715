/*
 * Asks the PulseAudio server for its default source, then for that source's label and sample
 * format, on a main loop that the calling thread drives itself. Connecting, the server query and
 * the source query run in that order, each started asynchronously and pumped by iterate_until
 * until it ends. The callbacks run inside that pumping, on the same thread, so the query structs
 * they fill need no lock. A failure before the source query has ended gives NoDevice; a source
 * without a usable format gives ConfigUnreadable.
 */
#include "platform/audio_input_probe.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <memory>
#include <optional>

namespace voxlane::platform {

namespace {
struct MainloopFree {
    void operator()(pa_mainloop* m) const { pa_mainloop_free(m); }
};
struct ContextUnref {
    void operator()(pa_context* c) const {
        pa_context_disconnect(c);
        pa_context_unref(c);
    }
};
struct OperationUnref {
    void operator()(pa_operation* o) const { pa_operation_unref(o); }
};

// Runs the loop until `done` holds; false when the loop fails or the connection drops, so a
// server that goes away mid-query cannot leave the caller waiting for a reply that never comes.
template <class Done>
bool iterate_until(pa_mainloop* loop, pa_context* context, Done done) {
    while (!done()) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) return false;
        // The 1 makes the call block until an event arrives, so waiting does not spin.
        if (pa_mainloop_iterate(loop, 1, nullptr) < 0) return false;
    }
    return true;
}

struct ServerQuery {
    bool finished = false;
    std::optional<std::string> default_source;
};

struct SourceQuery {
    bool finished = false;
    bool found = false;
    bool spec_valid = false;
    std::string name;
};
}  // namespace

std::expected<std::string, InputProbeError> probe_default_input_device() {
    const auto no_device = std::unexpected(InputProbeError{InputProbeError::Kind::NoDevice, {}});
    std::unique_ptr<pa_mainloop, MainloopFree> loop(pa_mainloop_new());
    if (!loop) return no_device;
    // Declared after the loop so that it is destroyed first: the context uses the loop's API while
    // disconnecting.
    std::unique_ptr<pa_context, ContextUnref> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), "Voxlane"));
    if (!context || pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return no_device;

    // A failed state also ends this wait with true, hence the second check for READY below.
    const bool connected = iterate_until(loop.get(), context.get(), [&] {
        const auto state = pa_context_get_state(context.get());
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!connected || pa_context_get_state(context.get()) != PA_CONTEXT_READY) return no_device;

    ServerQuery server;
    std::unique_ptr<pa_operation, OperationUnref> info_op(pa_context_get_server_info(
        context.get(),
        [](pa_context*, const pa_server_info* info, void* user) {
            auto* q = static_cast<ServerQuery*>(user);
            // An empty name counts as no default source. The name is copied because `info` is
            // valid only during the callback.
            if (info && info->default_source_name && *info->default_source_name)
                q->default_source = info->default_source_name;
            q->finished = true;
        },
        &server));
    if (!info_op || !iterate_until(loop.get(), context.get(), [&] { return server.finished; }))
        return no_device;
    if (!server.default_source) return no_device;
    const auto& default_source = server.default_source;

    SourceQuery query;
    std::unique_ptr<pa_operation, OperationUnref> source_op(pa_context_get_source_info_by_name(
        context.get(), default_source->c_str(),
        [](pa_context*, const pa_source_info* info, int eol, void* user) {
            auto* q = static_cast<SourceQuery*>(user);
            // A found source arrives with eol 0, then a last call with eol 1 and no info; an error
            // gives a negative eol. Both nonzero cases end the wait, and after an error `found`
            // stays false.
            if (eol != 0) {
                q->finished = true;
                return;
            }
            if (!info) return;
            q->found = true;
            q->spec_valid = pa_sample_spec_valid(&info->sample_spec) != 0;
            q->name =
                info->description && *info->description ? info->description : (info->name ? info->name : "");
        },
        &query));
    if (!source_op || !iterate_until(loop.get(), context.get(), [&] { return query.finished; }))
        return no_device;
    if (!query.found || !query.spec_valid) {
        // An unknown source leaves an error code here; a source found with an invalid format may
        // leave 0, which gets the fixed text.
        const int err = pa_context_errno(context.get());
        return std::unexpected(
            InputProbeError{InputProbeError::Kind::ConfigUnreadable,
                            err ? pa_strerror(err) : "the device reports no input format"});
    }
    return query.name;
}

}  // namespace voxlane::platform
