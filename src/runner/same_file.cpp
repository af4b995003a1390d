/*
 * Compares two paths first as normalised text, then by the file system's identity for what they
 * lead to.
 */
#include "runner/same_file.h"

#include <sys/stat.h>

#include <filesystem>

namespace klarvo {
namespace {

std::filesystem::path normalised(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::absolute(path, ignored).lexically_normal();
}

}  // namespace

bool is_same_file(const std::string& a, const std::string& b) {
  // Text can match where nothing exists yet and stat would fail.
  if (normalised(a) == normalised(b)) return true;
  struct stat first {}, second {};
  // Inode numbers are unique only within one device, so both must agree.
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace klarvo
