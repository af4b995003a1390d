/*
 * Existing targets keep their mode bits, set-id and sticky included; otherwise umask 022 gives
 * 0644.
 */
#include "base/output_mode.h"

#include <sys/stat.h>

namespace klarvo {

mode_t output_mode(const std::string& target) {
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) return existing.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace klarvo
