/*
 * Runs submitted tasks on detached threads that wait on one condition variable and share the
 * queue, stop flag and running count through a shared pointer, so this state outlives the pool
 * object while a thread still uses it.
 */
#include "worker_pool.h"

#include <utility>

namespace quorvane::app {

WorkerPool::WorkerPool(std::size_t threadCount) : shared_(std::make_shared<Shared>()) {
    for (std::size_t i = 0; i < threadCount; ++i) {
        std::thread(work, shared_).detach();
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        shared_->tasks.clear();
    }
    shared_->wake.notify_all();
}

void WorkerPool::submit(std::function<void()> task) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->tasks.push_back(std::move(task));
    }
    shared_->wake.notify_one();
}

bool WorkerPool::busy() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->running > 0 || !shared_->tasks.empty();
}

void WorkerPool::work(const std::shared_ptr<Shared>& shared) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->wake.wait(lock, [&] { return shared->stopping || !shared->tasks.empty(); });
        if (shared->stopping) return;
        std::function<void()> task = std::move(shared->tasks.front());
        shared->tasks.pop_front();
        // Counted before the lock is released, so busy() sees no gap between a task leaving the
        // queue and running.
        ++shared->running;
        lock.unlock();
        task();
        lock.lock();
        --shared->running;
    }
}

}  // namespace quorvane::app
