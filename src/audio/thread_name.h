#pragma once

#include <pthread.h>

#include <string>
#include <string_view>

namespace voxlane::audio {

// Names the calling thread. Linux keeps 15 characters of a name, so "voxlane-audio-thread" shows
// as "voxlane-audio-t" in `top -H` and debuggers.
inline void name_current_thread(std::string_view name) {
    const std::string kept(name.substr(0, 15));
    pthread_setname_np(pthread_self(), kept.c_str());
}

}  // namespace voxlane::audio
