/*
 * Finds a command-line tool by trying the platform's tool folders in order and then asking the
 * which program. When neither knows the tool, tool_command answers the bare name, which leaves the
 * lookup to the start of the run.
 */
#include "runner/find_tool.h"

#include <sys/stat.h>

#include "base/utf8.h"
#include "runner/process.h"

namespace klarvo {

std::optional<std::string> find_tool(std::string_view name, const Platform& platform) {
  for (const std::string& folder : platform.tool_folders) {
    std::string candidate = folder + "/" + std::string(name);
    struct stat info;
    if (stat(candidate.c_str(), &info) == 0) return candidate;
  }
  auto which = run_capture({platform.which_program, std::string(name)});
  if (!which || !which.value().status.success()) return std::nullopt;
  // The answer of which ends in a newline that would otherwise become part of the path.
  std::string found(trim_ascii(decode_utf8_lossy(which.value().out)));
  if (found.empty()) return std::nullopt;
  return found;
}

std::string tool_command(std::string_view name, const Platform& platform) {
  return find_tool(name, platform).value_or(std::string(name));
}

}  // namespace klarvo
