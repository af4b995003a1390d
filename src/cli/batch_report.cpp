/*
 * Turns the outcomes of a batch into counts, the counts into the closing line a report shows, and
 * seconds into clock text.
 */
#include "cli/batch_report.h"

#include <cmath>
#include <cstdio>

#include "cli/cli_text.h"

namespace klarvo::cli {

std::string summary_text(const Tally& tally) {
  std::string text = say("batch.summary", {{"done", tally.done}, {"total", tally.total}});
  const auto add = [&text](std::string_view key, std::size_t count) {
    if (count > 0) text += " · " + say(key, {{"count", count}});
  };
  add(tally.cancelled == 1 ? "batch.cancelled_one" : "batch.cancelled_many", tally.cancelled);
  add("batch.failed_count", tally.failed);
  add("batch.skipped_count", tally.skipped);
  return text;
}

// Takes no lock itself: run_batch holds batch_mutex around each call, since answers may arrive on
// other threads.
void count(Tally& tally, const Outcome& outcome) {
  switch (outcome.kind) {
    case Outcome::Kind::kDone: ++tally.done; break;
    case Outcome::Kind::kFailed: ++tally.failed; break;
    case Outcome::Kind::kCancelled: ++tally.cancelled; break;
    case Outcome::Kind::kSkipped: ++tally.skipped; break;
  }
}

std::string duration_text(double seconds) {
  // Rounding to whole seconds comes before the split so that it carries into the minutes: 59.6
  // becomes 60 and reads "1:00".
  const long total = std::lround(std::max(0.0, seconds));
  char text[32];
  if (total >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  else std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

}  // namespace klarvo::cli
