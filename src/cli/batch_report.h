#pragma once
// What a batch tells whoever shows it. Calls may come from any thread; a report serialises them.
#include <optional>
#include <string>
#include <vector>

#include "base/record.h"
#include "cli/batch_plan.h"

namespace klarvo::cli {

struct Outcome {
  enum class Kind { kDone, kFailed, kCancelled, kSkipped };
  Kind kind = Kind::kFailed;
  std::string message;  // the job's message, or why the item was refused or skipped
  std::optional<std::string> detail;
  json result;  // the JobResult as run_job answered it; null for an item that never ran
  double seconds = 0;
  json text = nullptr;  // the message as {"key", "values"}, for an item that never ran
};

struct Tally {
  std::size_t total = 0;
  std::size_t done = 0;
  std::size_t failed = 0;
  std::size_t cancelled = 0;  // stopped while running, or never started after an interrupt
  std::size_t skipped = 0;
  bool interrupted = false;
};

class BatchReport {
 public:
  virtual ~BatchReport() = default;
  virtual void started(const PlannedItem& item) = 0;
  virtual void progress(const PlannedItem& item, const json& payload) = 0;
  virtual void finished(const PlannedItem& item, const Outcome& outcome) = 0;
  // The last call: the batch has ended (or was interrupted and its jobs have answered).
  virtual void ended(const Tally& tally) = 0;
  // The terminal's size changed.
  virtual void resized() {}
};

// "3 av 12 klara · 1 avbruten · 1 fel · 2 fanns redan", as "Kör alla" sums up its batch.
std::string summary_text(const Tally& tally);

void count(Tally& tally, const Outcome& outcome);

// "0:07", "12:30", "1:02:03"
std::string duration_text(double seconds);

}  // namespace klarvo::cli
