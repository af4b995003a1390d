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

bool is_same_file(const std::string& a, const std::string& b) {
  if (normalised(a) == normalised(b)) return true;
  struct stat first, second;
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace klarvo
