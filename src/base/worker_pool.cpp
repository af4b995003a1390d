/*
 * Runs submitted tasks on detached threads, started on demand up to a limit and ended after idling
 * for kIdleLinger. One mutex guards the queue and the counters. Destruction first drains the
 * queue, then waits for every thread to leave, since they all use this object.
 */
#include "base/worker_pool.h"

#include <chrono>
#include <thread>

namespace klarvo {

namespace {
constexpr auto kIdleLinger = std::chrono::seconds(10);
}

WorkerPool::WorkerPool(std::size_t max_threads) : max_threads_(max_threads == 0 ? 1 : max_threads) {}

WorkerPool::~WorkerPool() {
  {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return queue_.empty() && running_ == 0; });
    stopping_ = true;
    wake_.notify_all();
    ended_.wait(lock, [&] { return live_ == 0; });
  }
}

void WorkerPool::submit(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(task));
  // A new thread starts only when queued tasks outnumber waiting threads: one waiter and two
  // queued tasks start another, if the limit allows.
  if (waiting_ >= queue_.size() || live_ >= max_threads_) {
    wake_.notify_one();
    return;
  }
  ++live_;
  std::thread([this] { work(); }).detach();
}

void WorkerPool::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return queue_.empty() && running_ == 0; });
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++waiting_;
    const bool got = wake_.wait_for(lock, kIdleLinger, [&] { return stopping_ || !queue_.empty(); });
    --waiting_;
    if (!got || queue_.empty()) break;
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    task();
    // Destroys the task's captures outside the lock and before it stops counting as running.
    task = nullptr;
    lock.lock();
    --running_;
    if (queue_.empty() && running_ == 0) idle_.notify_all();
  }
  --live_;
  ended_.notify_all();
}

}  // namespace klarvo
