// A framework plug-in: set up once when the application starts, answers "plugin:<name>|<command>".
#pragma once

#include <string_view>

#include "framework/ipc.h"

namespace voxlane::framework {

class App;

class Plugin {
  public:
    virtual ~Plugin() = default;
    [[nodiscard]] virtual std::string_view name() const = 0;
    // Called on the main thread in registration order, after the windows exist and before set-up.
    virtual void initialize(App& app) { (void)app; }
    // `call.command` holds the part after '|'. The permission check has already passed.
    // Returns false for an unknown command (the framework answers "Command {} not found").
    virtual bool handle(App& app, const Invocation& call, const Reply& reply) = 0;
};

}  // namespace voxlane::framework
