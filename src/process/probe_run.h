#pragma once
// How probes and thumbnails run their tools. Reading a file's header or one frame takes moments, so
// a run still going after a minute is waiting on something that never answers (a hung network
// mount, a file without end): it is killed, and the probe answers as for an unreadable file.
#include <algorithm>
#include <chrono>
#include <thread>

#include "process/process.h"

namespace klarvo {

inline constexpr std::chrono::seconds kProbeTimeLimit{60};

// A drop of a few hundred files asks for as many probes and thumbnails at once; run together they
// would crowd out the running jobs and each other (until the time limit ends them), so they take turns.
inline RunSlots& probe_slots() {
  static RunSlots slots(std::max<std::ptrdiff_t>(4, std::thread::hardware_concurrency()));
  return slots;
}

// Probes and thumbnails run below klarvo's own priority. A thousand dropped files keep the machine's
// processors busy for a minute; at the same priority the tools took the processors from the page
// that shows their answers, which then skipped frames. Below it they still have every processor the
// page leaves idle, so the drop takes no longer.
inline constexpr int kProbeNiceness = 10;

inline RunOptions probe_run_options(std::chrono::milliseconds time_limit = kProbeTimeLimit) {
  RunOptions options;
  options.time_limit = time_limit;
  options.slots = &probe_slots();
  options.niceness = kProbeNiceness;
  return options;
}

}  // namespace klarvo
