/*
 * Builds argument lists for the platform's open program and passes on launch's result; a path
 * stays a list element of its own, not part of a command string.
 */
#include "app/launch_commands.h"

namespace klarvo {

Result<Done, ProcessError> quick_look(const std::string& path, const Platform& platform) {
  return launch({platform.open_program, path}, LaunchStreams::kNull);
}

Result<Done, ProcessError> reveal_in_finder(const std::string& path, const Platform& platform) {
  return launch({platform.open_program, "-R", path}, LaunchStreams::kInherit);
}

Result<Done, ProcessError> open_terminal(const Platform& platform) {
  return launch({platform.open_program, "-a", "Terminal"}, LaunchStreams::kInherit);
}

}  // namespace klarvo
