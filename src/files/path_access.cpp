#include "files/path_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace klarvo {
namespace {

bool opens(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

PathAccess path_access(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // A folder on the way that may not be searched hides whether the path is there at all.
    return errno == ENOENT || errno == ENOTDIR ? PathAccess::kMissing : PathAccess::kUnreadable;
  }
  if (S_ISREG(info.st_mode)) return opens(path, 0) ? PathAccess::kReadable : PathAccess::kUnreadable;
  if (S_ISDIR(info.st_mode)) return opens(path, O_DIRECTORY) ? PathAccess::kReadable : PathAccess::kUnreadable;
  return PathAccess::kReadable;
}

}  // namespace klarvo
