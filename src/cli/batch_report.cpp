#include "cli/batch_report.h"

#include <cmath>
#include <cstdio>

namespace klarvo::cli {

std::string summary_text(const Tally& tally) {
  std::string text = std::to_string(tally.done) + " av " + std::to_string(tally.total) + " klara";
  if (tally.cancelled > 0) text += " · " + std::to_string(tally.cancelled) + (tally.cancelled == 1 ? " avbruten" : " avbrutna");
  if (tally.failed > 0) text += " · " + std::to_string(tally.failed) + " fel";
  if (tally.skipped > 0) text += " · " + std::to_string(tally.skipped) + " fanns redan";
  return text;
}

void count(Tally& tally, const Outcome& outcome) {
  switch (outcome.kind) {
    case Outcome::Kind::kDone: ++tally.done; break;
    case Outcome::Kind::kFailed: ++tally.failed; break;
    case Outcome::Kind::kCancelled: ++tally.cancelled; break;
    case Outcome::Kind::kSkipped: ++tally.skipped; break;
  }
}

std::string duration_text(double seconds) {
  const long total = std::lround(std::max(0.0, seconds));
  char text[32];
  if (total >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  else std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

}  // namespace klarvo::cli
