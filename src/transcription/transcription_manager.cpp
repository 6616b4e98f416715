/*
 * Pairs the mutex guard with a pointer to the client record, whether the caller waits by callback
 * or by blocking.
 */
#include "transcription/transcription_manager.h"

namespace voxlane::transcription {

TranscriptionManager::TranscriptionManager(framework::Runtime& runtime, std::string api_base_url,
                                           SessionLimits limits)
    : m_mutex(std::make_shared<framework::AsyncMutex>(runtime)), m_client{std::move(api_base_url), limits} {}

void TranscriptionManager::lock(std::function<void(Lease)> task) {
    // The callback uses `this` and the lease points into `m_client`, so the manager must outlive
    // both.
    m_mutex->lock([this, task = std::move(task)](framework::AsyncMutex::Guard guard) {
        task(Lease(std::move(guard), m_client));
    });
}

TranscriptionManager::Lease TranscriptionManager::lock_blocking() {
    return Lease(m_mutex->lock_blocking(), m_client);
}

}  // namespace voxlane::transcription
