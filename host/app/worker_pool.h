// A fixed set of threads for the commands that must not block the window.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvane::app {

class WorkerPool {
  public:
    explicit WorkerPool(std::size_t threadCount);
    // Waits for nothing: queued tasks are dropped and running ones are abandoned, as
    // the process is ending. The threads keep the shared queue alive until they stop.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(std::function<void()> task);

    // True while a task is running or waiting.
    bool busy() const;

  private:
    struct Shared {
        mutable std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> tasks;
        std::size_t running = 0;
        bool stopping = false;
    };
    static void work(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
};

}  // namespace quorvane::app
