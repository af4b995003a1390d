#include "cli/stop_signals.h"

#include <pthread.h>

namespace klarvo::cli {

StopSignals::StopSignals(std::function<void()> stop, std::function<void()> resized) {
  sigemptyset(&signals_);
  for (const int number : {SIGINT, SIGTERM, SIGWINCH}) sigaddset(&signals_, number);
  pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
  waiter_ = std::thread([this, stop = std::move(stop), resized = std::move(resized)] {
    bool stopped = false;
    while (true) {
      int number = 0;
      if (sigwait(&signals_, &number) != 0) continue;
      if (finished_.load()) return;
      if (number == SIGWINCH) resized();
      // A second interrupt changes nothing: the jobs are already ending and will leave no file.
      else if (!stopped) {
        stopped = true;
        stop();
      }
    }
  });
}

StopSignals::~StopSignals() {
  finished_.store(true);
  pthread_kill(waiter_.native_handle(), SIGWINCH);  // taken by sigwait, as the signal is blocked
  waiter_.join();
}

}  // namespace klarvo::cli
