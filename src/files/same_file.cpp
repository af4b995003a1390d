/*
 * Tells whether two paths lead to one file, trying the text of the paths first, then the resolved
 * folder plus name, and last the device and inode.
 */
#include "files/same_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace klarvo {
namespace {

std::filesystem::path normalised(const std::string& path) {
  std::error_code ignored;
  std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  if (absolute.empty()) absolute = path;
  return absolute.lexically_normal();
}

}  // namespace

std::string entry_identity(const std::string& path) {
  std::filesystem::path entry = normalised(path);
  // "/f/shot01/" ends in an empty name; its parent "/f/shot01" supplies "shot01".
  if (!entry.has_filename() && entry.has_relative_path()) entry = entry.parent_path();  // "/f/shot01/"
  std::error_code failed;
  const std::filesystem::path folder = std::filesystem::weakly_canonical(entry.parent_path(), failed);
  return (failed ? entry : folder / entry.filename()).string();
}

bool is_same_file(const std::string& a, const std::string& b) {
  if (normalised(a) == normalised(b) || entry_identity(a) == entry_identity(b)) return true;
  struct stat first, second;
  // An output not yet written fails here, so only the comparisons above can match it.
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace klarvo
