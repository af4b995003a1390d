/*
 * Reads whole files, and writes them from a list of pieces either in place or through a temporary
 * file renamed over the target. A replacement creates the pending file, fills it with the in-place
 * rewrite and then commits it.
 */
#include "runner/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "base/descriptor_io.h"
#include "base/owned_fd.h"
#include "platform/system_calls.h"
#include "runner/pending_output.h"
#include "runner/process.h"

namespace klarvo {
namespace {

bool write_pieces(int fd, const std::vector<std::string_view>& pieces) {
  for (const std::string_view piece : pieces) {
    if (!write_all(fd, piece)) return false;
  }
  return true;
}

}  // namespace

Result<std::string> read_file_bytes(const std::string& path) {
  const OwnedFd fd(open_regular_file(path));
  // EINVAL is reported as "not a regular file"; other errors get the system's own text.
  if (fd.get() < 0) return Result<std::string>::failure(errno == EINVAL ? "inte en vanlig fil" : os_error_text(errno));
  struct stat info {};
  std::string bytes;
  // The size is only a hint for reserving memory. The loop reads until end of file, so a file that
  // has grown since, or reports size zero, is still read to its end.
  if (::fstat(fd.get(), &info) == 0 && info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  char block[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd.get(), block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Result<std::string>::failure(os_error_text(errno));
    if (n == 0) return bytes;
    bytes.append(block, static_cast<std::size_t>(n));
  }
}

Result<Done> replace_file_contents(const std::string& path, const std::vector<std::string_view>& pieces) {
  struct stat original {};
  // Only an existing file can be replaced: a missing one fails here, before a temporary file is
  // made.
  if (::stat(path.c_str(), &original) != 0) return Result<Done>::failure(os_error_text(errno));
  Result<PendingOutput> pending = PendingOutput::create(path);
  if (!pending) return Result<Done>::failure(pending.error());
  // On failure the return destroys `pending`, which removes the half-written temporary file.
  const Result<Done> written = rewrite_file(pending.value().path(), pieces);
  if (!written) return written;
  return pending.value().commit();
}

Result<Done> rewrite_file(const std::string& path, const std::vector<std::string_view>& pieces) {
  // Without O_CREAT a missing file is an error. O_TRUNC empties the file at once, so its old
  // contents are lost even if a later write fails.
  OwnedFd fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (fd.get() < 0 || !write_pieces(fd.get(), pieces)) return Result<Done>::failure(os_error_text(errno));
  // close may be the first call to report a failed write, so its result counts. release keeps the
  // OwnedFd from closing the same number again.
  if (::close(fd.release()) != 0) return Result<Done>::failure(os_error_text(errno));
  return Done{};
}

}  // namespace klarvo
