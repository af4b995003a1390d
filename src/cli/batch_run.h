#pragma once
// Runs a planned batch through run_job, `jobs` at a time, as "Kör alla" does. An interrupt stops
// every running job the way quitting the window does and starts no more.
#include <atomic>

#include "cli/batch_plan.h"
#include "cli/batch_report.h"
#include "cli/engine.h"

namespace klarvo::cli {

struct BatchControl {
  std::atomic<bool> interrupted{false};
};

// Items the plan refused or skipped are reported as such and never run.
Tally run_batch(Engine& engine, const std::vector<PlannedItem>& items, unsigned jobs, BatchReport& report,
                BatchControl& control);

// Lets a waiting batch see `control.interrupted` at once.
void wake_batch();

}  // namespace klarvo::cli
