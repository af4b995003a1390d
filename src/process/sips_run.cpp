/*
 * Puts the platform's program in front of the caller's arguments.
 */
#include "process/sips_run.h"

#include "process/tool_server.h"

namespace klarvo {

Result<Captured, ProcessError> run_sips(const std::vector<std::string>& args, const RunOptions& options,
                                        const Platform& platform) {
  std::vector<std::string> argv = {platform.sips_program};
  argv.insert(argv.end(), args.begin(), args.end());
  // A copy can stand in only for the program it was started from, so both names must match.
  const bool served = !platform.sips_server.empty() && platform.sips_server == platform.sips_program;
  return served ? run_capture_served(platform.sips_server, argv, options) : run_capture(argv, options);
}

}  // namespace klarvo
