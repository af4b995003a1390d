#pragma once
// SIGINT and SIGTERM stop the batch the way quitting the window does; SIGWINCH redraws. Taken by
// a thread of their own with sigwait, so made before any other thread, which all inherit them blocked.
#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

namespace klarvo::cli {

class StopSignals {
 public:
  // `stop` runs once, on the first SIGINT or SIGTERM; `resized` on every SIGWINCH.
  StopSignals(std::function<void()> stop, std::function<void()> resized);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  sigset_t signals_;
  std::atomic<bool> finished_{false};
  std::thread waiter_;
};

}  // namespace klarvo::cli
