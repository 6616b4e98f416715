// The managed state `TranscriptionManager`: one native transcription at a time, and what every
// session needs to know (the service's address and the session's limits).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "framework/runtime.h"

namespace voxlane::transcription {

struct SessionLimits {
    // Name lookup, TCP, TLS and the WebSocket handshake together.
    std::chrono::milliseconds connect{3000};
    // From the moment the auth message has gone out.
    std::chrono::milliseconds auth_reply{5000};
    // From the moment the stop message has gone out, for the whole wait.
    std::chrono::milliseconds result{30000};
};

// What the lock guards. Read-only for the whole run.
struct TranscriptionClient {
    std::string api_base_url;
    SessionLimits limits;
};

class TranscriptionManager {
  public:
    // The held lock and the record it guards.
    class Lease {
      public:
        [[nodiscard]] const TranscriptionClient& client() const { return *m_client; }
        void release() { m_guard.unlock(); }

      private:
        friend class TranscriptionManager;
        Lease(framework::AsyncMutex::Guard guard, const TranscriptionClient& client)
            : m_guard(std::move(guard)), m_client(&client) {}
        framework::AsyncMutex::Guard m_guard;
        const TranscriptionClient* m_client;
    };

    // Limits other than the defaults are for tests that cannot wait 30 seconds.
    TranscriptionManager(framework::Runtime& runtime, std::string api_base_url, SessionLimits limits = {});

    // Runs `task` on the task pool once the lock is free; waiters are served in arrival order and
    // never time out. The lock goes when the task's lease does.
    void lock(std::function<void(Lease)> task);
    // Blocks the calling thread (never a pool thread) until the lock is its own.
    [[nodiscard]] Lease lock_blocking();

  private:
    // Shared so that a transcription task can keep it alive on its own.
    std::shared_ptr<framework::AsyncMutex> m_mutex;
    TranscriptionClient m_client;
};

}  // namespace voxlane::transcription
