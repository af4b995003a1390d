#include "files/output_target.h"

#include <climits>
#include <filesystem>

#include <unistd.h>

#include "platform/system_calls.h"

namespace klarvo {
namespace {

// The longest file name the target's folder takes; the common limit when the folder cannot say.
std::size_t longest_name_in(const std::filesystem::path& folder) {
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

}  // namespace

std::optional<Text> output_refusal(const std::string& target) {
  const std::filesystem::path path(target);
  if (file_kind(path) == FileKind::kFolder) return Text{"job.output_is_folder"};
  const bool too_long = path.filename().native().size() > longest_name_in(path.parent_path()) ||
                        target.size() >= PATH_MAX;
  if (too_long) return Text{"job.output_name_too_long"};
  return std::nullopt;
}

}  // namespace klarvo
