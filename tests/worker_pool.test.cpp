// The worker pool: a task never waits behind another.
#include "base/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>

namespace klarvo {
namespace {

TEST(WorkerPool, ManyWaitingTasksNeverQueueBehindEachOther) {
  WorkerPool pool;
  constexpr int kTasks = 40;
  std::latch all_started(kTasks);
  std::atomic<int> done = 0;
  for (int i = 0; i < kTasks; ++i) {
    pool.submit([&] {
      all_started.arrive_and_wait();
      ++done;
    });
  }
  pool.wait_idle();
  EXPECT_EQ(done, kTasks);
}

}  // namespace
}  // namespace klarvo
