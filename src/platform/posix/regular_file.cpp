/*
 * Keeps klarvo from reading pipes, devices and folders as files: by path before a tool is handed
 * one, and by descriptor when klarvo opens the file itself.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system_calls.h"

namespace klarvo {

FileKind file_kind(const std::filesystem::path& path) {
  struct stat info {};
  // Any stat failure lands here, a denied folder on the way as much as a missing file.
  if (::stat(path.c_str(), &info) != 0) return FileKind::kNone;
  if (S_ISREG(info.st_mode)) return FileKind::kRegular;
  if (S_ISDIR(info.st_mode)) return FileKind::kFolder;
  return FileKind::kSpecial;
}

bool may_read_as_file(const std::filesystem::path& path) {
  const FileKind kind = file_kind(path);
  return kind == FileKind::kRegular || kind == FileKind::kNone;
}

int open_regular_file(const std::filesystem::path& path, int extra_flags) {
  // O_NONBLOCK changes nothing for a regular file's reads; it only keeps the open itself from waiting.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | extra_flags);
  if (fd < 0) return -1;
  // Asks the open descriptor, not the path, which may name something else by now.
  struct stat info {};
  const bool stated = ::fstat(fd, &info) == 0;
  if (stated && S_ISREG(info.st_mode)) return fd;
  const int error = !stated ? errno : S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  ::close(fd);
  // close may overwrite errno, so the reason is put back after it.
  errno = error;
  return -1;
}

}  // namespace klarvo
