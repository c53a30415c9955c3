/*
 * Checks that a WorkerPool of four threads really runs four tasks at once and that busy() follows
 * the work. The tasks block on a shared condition variable until the test lets them go, and one
 * mutex guards both the arrival count and the release flag.
 */
#include "worker_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

using quorvane::app::WorkerPool;

TEST(WorkerPool, RunsAsManyTasksAtOnceAsItHasThreadsAndReportsWhenIdle) {
    WorkerPool pool(4);
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    bool release = false;

    // Each task waits until all four have started: this only finishes when they overlap.
    for (int i = 0; i < 4; ++i) {
        pool.submit([&] {
            std::unique_lock lock(mutex);
            ++arrived;
            changed.notify_all();
            // Waiting gives up the mutex, so the next task can enter and count itself.
            changed.wait(lock, [&] { return release; });
        });
    }
    {
        std::unique_lock lock(mutex);
        // With only three threads the count would stop at 3 and this would fail after ten seconds.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return arrived == 4; }));
        // No task can have finished yet, as `release` is still false.
        EXPECT_TRUE(pool.busy());
        release = true;
    }
    changed.notify_all();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pool.busy() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_FALSE(pool.busy());
}
