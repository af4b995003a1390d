/*
 * Gathers the three tool lookups into one record, where an empty optional means the tool was not
 * found.
 */
#include "app/environment.h"

#include "process/find_tool.h"

namespace klarvo {

EnvCheck check_environment(const Platform& platform) {
  EnvCheck check;
  check.brew = find_tool("brew", platform);
  check.ffmpeg = find_tool("ffmpeg", platform);
  check.ffprobe = find_tool("ffprobe", platform);
  check.ready = check.ffmpeg.has_value() && check.ffprobe.has_value();
  return check;
}

}  // namespace klarvo
