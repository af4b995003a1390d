/*
 * Adds a niceness step to the current priority, capped at 19: 15 plus 10 gives 19.
 */
#include "base/priority.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>

namespace klarvo {

std::optional<int> lowered_priority(int niceness) {
  if (niceness <= 0) return std::nullopt;
  // -1 is also a valid priority, so only errno marks a failure.
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, 0);
  if (now == -1 && errno != 0) return std::nullopt;
  return std::min(now + niceness, 19);
}

}  // namespace klarvo
