// The runtime's pools, timers, time-outs and the asynchronous mutex.
#include "framework/runtime.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fw = voxlane::framework;
using namespace std::chrono_literals;

namespace {

// Waits on a condition with a generous bound instead of sleeping a fixed time.
template <class F>
bool eventually(F condition, std::chrono::milliseconds limit = 10s) {
    // The steady clock doesn't jump when the system time is set, so the bound holds.
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(1ms);
    }
    // One last look after the limit, for a condition that came true during the final sleep or on a
    // machine too busy to poll in time.
    return condition();
}

TEST(Runtime, TimersFireUnlessCancelled) {
    fw::Runtime rt(2, 1);
    std::atomic<int> fired{0};
    // The two timers add different amounts, so the total tells which ran: 1 is the kept one alone,
    // 101 would be both.
    auto keep = rt.after(5ms, [&] { fired += 1; });
    auto drop = rt.after(5s, [&] { fired += 100; });
    EXPECT_TRUE(rt.cancel(drop));
    EXPECT_FALSE(rt.cancel(drop));
    ASSERT_TRUE(eventually([&] { return fired.load() == 1; }));
    EXPECT_FALSE(rt.cancel(keep));  // already fired
    rt.shutdown();
    EXPECT_EQ(fired.load(), 1);
}

TEST(Runtime, ATaskThatThrowsDoesNotStopThePool) {
    fw::Runtime rt(1, 1);
    std::promise<void> ran;
    rt.spawn([] { throw std::runtime_error("boom"); });
    rt.spawn([&] { ran.set_value(); });
    // A bounded wait, so that a pool stopped by the exception fails the test rather than hanging
    // it.
    EXPECT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
}

TEST(Runtime, BlockingWorkReportsWhetherItBeatTheLimit) {
    fw::Runtime rt(2, 2);
    std::promise<bool> quick, slow;
    std::promise<void> release;
    // A shared future, which the blocking work copies into its closure and waits on through its
    // own copy.
    auto released = release.get_future().share();
    rt.spawn_blocking_with_timeout([] {}, 10s, [&](bool in_time) { quick.set_value(in_time); });
    rt.spawn_blocking_with_timeout([released] { released.wait(); }, 20ms,
                                   [&](bool in_time) { slow.set_value(in_time); });
    EXPECT_TRUE(quick.get_future().get());
    // The slow work can't finish before this line, as it is released only below. The answer must
    // therefore come from the 20 ms limit.
    EXPECT_FALSE(slow.get_future().get());
    release.set_value();  // the late finish must not call `done` a second time (set_value would throw)
    // Called while the promises still exist: they are declared after `rt` and so are destroyed
    // before it, and the callbacks refer to them.
    rt.shutdown();
}

TEST(AsyncMutex, OneHolderAtATimeInArrivalOrder) {
    fw::Runtime rt(4, 2);
    fw::AsyncMutex mutex(rt);
    std::atomic<int> holders{0}, most{0};
    std::mutex order_mutex;
    std::vector<int> order;
    std::atomic<int> done{0};
    // Held first so every later request queues and the order of service is observable.
    auto first = mutex.lock_blocking();
    for (int i = 0; i < 50; ++i) {
        // `i` is captured by value because the callback runs after the loop has moved on.
        mutex.lock([&, i](fw::AsyncMutex::Guard guard) {
            int now = ++holders;
            int seen = most.load();
            // Raises `most` to `now` unless it is already as high. A failed exchange loads the
            // current value into `seen`, so the loop ends as soon as another thread has stored a
            // larger one.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            {
                std::lock_guard lock(order_mutex);
                order.push_back(i);
            }
            // Stretches the time the mutex is held, so that two holders at once would be likely to
            // show in `most`.
            std::this_thread::sleep_for(100us);
            // Has to come before the unlock. The next holder could otherwise count itself while
            // this one is still counted, and `most` would reach 2 with a correct mutex.
            --holders;
            guard.unlock();
            // Counted after the unlock, so at 50 no callback holds the mutex any more and the
            // closing `try_lock` can expect to succeed.
            ++done;
        });
    }
    EXPECT_FALSE(mutex.try_lock().has_value());
    first.unlock();
    ASSERT_TRUE(eventually([&] { return done.load() == 50; }));
    EXPECT_EQ(most.load(), 1);
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(mutex.try_lock().has_value());
}

TEST(AsyncMutex, BlockingAndAsyncHoldersExcludeEachOther) {
    fw::Runtime rt(2, 1);
    fw::AsyncMutex mutex(rt);
    int counter = 0;  // unsynchronised on purpose: only the mutex protects it
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                auto guard = mutex.lock_blocking();
                ++counter;
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        // The guard is not named or unlocked by hand; it releases the mutex when it is destroyed
        // after the body has run.
        mutex.lock([&](fw::AsyncMutex::Guard) {
            ++counter;
            ++finished;
        });
    }
    for (auto& t : threads) t.join();
    ASSERT_TRUE(eventually([&] { return finished.load() == 200; }));
    // `finished` is raised while the guard is still held, so the last callback may not have
    // released yet. Locking waits for it and makes the read of `counter` ordered after every
    // increment.
    auto guard = mutex.lock_blocking();
    // Four threads of 200 and 200 callbacks make 1000; a lost increment would leave less.
    EXPECT_EQ(counter, 1000);
}

TEST(AsyncMutex, AGuardMovedAwayReleasesOnlyOnce) {
    fw::Runtime rt(1, 1);
    fw::AsyncMutex mutex(rt);
    {
        auto a = mutex.try_lock();
        ASSERT_TRUE(a);
        // Moving the guard out leaves the optional filled with a guard that owns nothing. At the
        // end of the block `b` is destroyed first and unlocks, then `a`, which must not unlock
        // again.
        fw::AsyncMutex::Guard b = std::move(*a);
        EXPECT_FALSE(a->owns_lock());
        EXPECT_TRUE(b.owns_lock());
        EXPECT_FALSE(mutex.try_lock());
    }
    EXPECT_TRUE(mutex.try_lock());
}

}  // namespace

namespace {

std::string thread_name() {
    // Linux limits a thread name to 15 characters and a terminating zero, so 16 bytes hold any of
    // them.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

TEST(Runtime, PoolThreadsCarryTheirNames) {
    fw::Runtime rt(1, 1);
    std::promise<std::string> worker, blocking;
    rt.spawn([&] { worker.set_value(thread_name()); });
    rt.spawn_blocking([&] { blocking.set_value(thread_name()); });
    std::promise<std::string> upload;
    rt.spawn_upload([&] { upload.set_value(thread_name()); });
    EXPECT_EQ(worker.get_future().get(), "voxlane-worker");
    EXPECT_EQ(blocking.get_future().get(), "voxlane-block");
    EXPECT_EQ(upload.get_future().get(), "voxlane-upload");
}

TEST(Runtime, UploadsThatHangLeaveTheBlockingPoolAndTheTasksFree) {
    fw::Runtime rt(1, 1);
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    std::atomic<int> uploads_done{0};
    // Two uploads to a storage service that does not answer: the second waits behind the first.
    for (int i = 0; i < 2; ++i)
        rt.spawn_upload([&] {
            std::unique_lock lock(mutex);
            // The predicate also covers the upload that starts after the release: it sees
            // `release` already set and doesn't wait for a notification that has passed.
            changed.wait(lock, [&] { return release; });
            ++uploads_done;
        });
    std::promise<void> blocking, task;
    rt.spawn_blocking([&] { blocking.set_value(); });
    rt.spawn([&] { task.set_value(); });
    // EXPECT and not ASSERT, so that a failure still reaches the release below. Returning early
    // would leave an upload waiting on locals that are being destroyed.
    EXPECT_EQ(blocking.get_future().wait_for(15s), std::future_status::ready) << "a hanging upload held the blocking pool";
    EXPECT_EQ(task.get_future().wait_for(15s), std::future_status::ready) << "a hanging upload held the task pool";
    EXPECT_EQ(uploads_done.load(), 0);
    {
        // Set under the mutex, so the change can't fall between an upload's test of the predicate
        // and its going to sleep, where the notification would be missed.
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    ASSERT_TRUE(eventually([&] { return uploads_done.load() == 2; }));
}

}  // namespace
