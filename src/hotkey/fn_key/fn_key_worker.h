// The executing half of the Fn-key mode: receives the hook's events one at a time, strictly in order,
// keeps the shared FnKeyState, decides what each press means and calls the recording handlers.
#pragma once

#include <memory>

#include "framework/app.h"
#include "hotkey/fn_key/fn_key_channel.h"
#include "hotkey/fn_key/fn_key_services.h"
#include "hotkey/fn_key/fn_key_state.h"
#include "hotkey/fn_key/keyboard_hook_state.h"
#include "hotkey/fn_key/stop_flag.h"

namespace voxlane::hotkey::fn_key {

// What the worker does with each event, in the order given, on the calling thread.
class FnKeyEventHandler {
  public:
    FnKeyEventHandler(framework::App& app, FnKeyServices services, SharedFnKeyState state,
                      std::shared_ptr<KeyboardHookState> hook_state);
    ~FnKeyEventHandler();
    FnKeyEventHandler(const FnKeyEventHandler&) = delete;
    FnKeyEventHandler& operator=(const FnKeyEventHandler&) = delete;

    void handle(const FnKeyEvent& event);
    // The mode stops: a recording still running ends as Esc ends it.
    void finish();

  private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

// The thread body: waits for each event up to 100 ms at a time and ends when `stop_flag` is set or the
// channel closes. A recording it started and that still runs then is ended as Esc ends it, so that
// the microphone is not left on when the mode stops.
void worker_thread(FnKeyReceiver receiver, SharedFnKeyState state, framework::App& app,
                   FnKeyServices services, std::shared_ptr<StopFlag> stop_flag,
                   std::shared_ptr<KeyboardHookState> hook_state);

// The hook's worker for WindowsKeyboardHook::start, running worker_thread on `state`.
[[nodiscard]] FnKeyWorker make_fn_key_worker(SharedFnKeyState state, framework::App& app,
                                             FnKeyServices services);

}  // namespace voxlane::hotkey::fn_key
