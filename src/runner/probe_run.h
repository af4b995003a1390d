#pragma once
// How probes and thumbnails run their tools. Reading a file's header or one frame takes moments, so
// a run still going after a minute is waiting on something that never answers (a hung network
// mount, a file without end): it is killed, and the probe answers as for an unreadable file.
#include <chrono>

#include "runner/process.h"

namespace klarvo {

inline constexpr std::chrono::seconds kProbeTimeLimit{60};

inline RunOptions probe_run_options(std::chrono::milliseconds time_limit = kProbeTimeLimit) {
  RunOptions options;
  options.time_limit = time_limit;
  return options;
}

}  // namespace klarvo
