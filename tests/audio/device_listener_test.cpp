// The device listener's rules: which server notices are device changes, and the one callback slot.
#include <gtest/gtest.h>

#include "audio/audio_device_listener.h"
#include "audio/pulse/pulse_device_events.h"
#include "fakes/log_capture.h"

namespace voxlane::audio {
namespace {

// The first test checks a pure rule: PulseAudio packs facility and type into one event word, and a
// table states which combinations count as a notice. The second installs two callbacks and calls
// through the returned reference to see which one is stored. That slot outlives a single install
// call, so the test needs to be the first in its process to install one.
TEST(DeviceListener, OnlyDevicesComingGoingOrANewDefaultAreNotices) {
    struct Case {
        int facility;
        int type;
        bool notice;
    };
    // SINK and NEW are both 0, so the third row passes the word 0 and still expects a notice; a
    // test for set bits would miss it.
    const std::vector<Case> cases = {
        {PA_SUBSCRIPTION_EVENT_SOURCE, PA_SUBSCRIPTION_EVENT_NEW, true},
        {PA_SUBSCRIPTION_EVENT_SOURCE, PA_SUBSCRIPTION_EVENT_REMOVE, true},
        {PA_SUBSCRIPTION_EVENT_SINK, PA_SUBSCRIPTION_EVENT_NEW, true},
        {PA_SUBSCRIPTION_EVENT_SINK, PA_SUBSCRIPTION_EVENT_REMOVE, true},
        {PA_SUBSCRIPTION_EVENT_SERVER, PA_SUBSCRIPTION_EVENT_CHANGE, true},
        // Volume, mute, suspend and corking are property changes.
        {PA_SUBSCRIPTION_EVENT_SOURCE, PA_SUBSCRIPTION_EVENT_CHANGE, false},
        {PA_SUBSCRIPTION_EVENT_SINK, PA_SUBSCRIPTION_EVENT_CHANGE, false},
        {PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT, PA_SUBSCRIPTION_EVENT_NEW, false},
        {PA_SUBSCRIPTION_EVENT_SINK_INPUT, PA_SUBSCRIPTION_EVENT_REMOVE, false},
        {PA_SUBSCRIPTION_EVENT_CARD, PA_SUBSCRIPTION_EVENT_CHANGE, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pulse::is_device_notice(static_cast<pa_subscription_event_type_t>(c.facility | c.type)), c.notice)
            << c.facility << "/" << c.type;
}

TEST(DeviceListener, TheFirstCallbackStaysInstalled) {
    test::LogCapture logs;
    int first = 0, second = 0;
    const auto& installed = install_device_change_callback([&] { ++first; });
    const auto& again = install_device_change_callback([&] { ++second; });
    // Equal addresses show that both calls return the one stored callback, not copies, so calling
    // the second reference runs the first lambda.
    EXPECT_EQ(&installed, &again);
    again();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    const auto warns = logs.with_message("[AudioDeviceListener] callback already installed; ignoring duplicate");
    ASSERT_EQ(warns.size(), 1u);
    EXPECT_EQ(warns[0].target, "voxlane_desktop_lib::audio_device_listener");
}

}  // namespace
}  // namespace voxlane::audio
