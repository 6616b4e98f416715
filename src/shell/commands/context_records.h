// How the captured application context crosses the command interface: written by the context
// module's own JSON form, so the pages and the service see one key order.
#pragma once

#include "insertion/app_context.h"
#include "shell/command/json_write.h"

namespace voxlane::shell::command {

template <>
struct JsonWriter<insertion::AppContext> {
    static void write(std::string& out, const insertion::AppContext& context) {
        out += insertion::to_json_text(context);
    }
};

}  // namespace voxlane::shell::command
