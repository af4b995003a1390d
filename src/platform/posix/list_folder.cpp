/*
 * Collects a folder's names with readdir, in whatever order the system hands them out.
 */
#include <dirent.h>

#include <string_view>

#include "platform/system_calls.h"

namespace klarvo {

std::optional<std::vector<std::string>> list_folder(const std::filesystem::path& dir) {
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(listing)) {
    // This view lasts only until the next readdir, so emplace_back copies it.
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(listing);
  return names;
}

}  // namespace klarvo
