#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace klarvo {

// Blocking worker threads for the commands that wait on external programs. A task never waits
// for another: when every thread is busy a new one starts (up to a high cap), so a long job can
// not hold up a probe. Idle threads linger a while and then end, so a long session keeps no
// more threads than it last needed at once.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t max_threads = 512);
  ~WorkerPool();  // waits for the queued and running tasks
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::function<void()> task);
  // Returns once no task is queued or running.
  void wait_idle();

 private:
  void work();

  const std::size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  std::condition_variable ended_;
  std::size_t live_ = 0;     // threads that have not ended
  std::size_t waiting_ = 0;  // threads waiting for a task
  std::size_t running_ = 0;  // tasks being run
  bool stopping_ = false;
};

}  // namespace klarvo
