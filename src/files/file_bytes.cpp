/*
 * Reads regular files into memory, whole, under a limit or just their start, and replaces the
 * contents of existing ones. The three readers open the file and share read_open_file for the
 * loop. Replacing writes to a pending output first and commits it only after every piece is
 * written and the file closed. Readers report failures as Text, writers as finished strings.
 */
#include "files/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "base/descriptor_io.h"
#include "base/owned_fd.h"
#include "files/pending_output.h"
#include "platform/system_calls.h"
#include "process/process.h"

namespace klarvo {
namespace {

// Stops at the first failure, because rewrite_file reads errno straight afterwards.
bool write_pieces(int fd, const std::vector<std::string_view>& pieces) {
  for (const std::string_view piece : pieces) {
    if (!write_all(fd, piece)) return false;
  }
  return true;
}

// EINVAL from the open is told as a path that is no regular file, not as the system's own wording.
Text open_error(int error) { return error == EINVAL ? Text{"job.not_a_regular_file"} : os_error(error); }

// Up to `limit` bytes from where `fd` stands; a file that grew past its size is read no further.
Result<std::string, Text> read_open_file(int fd, std::uint64_t limit) {
  struct stat info {};
  std::string bytes;
  // The size only serves to reserve memory, so a failed fstat or a size of 0 is no error here and
  // the loop still reads what there is. Capping it at `limit` keeps the head of a huge file from
  // reserving the whole size.
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size), limit)));
  }
  char block[1 << 16];
  while (bytes.size() < limit) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof block, limit - bytes.size()));
    const ssize_t n = ::read(fd, block, want);
    // A signal interrupted the read before any data came, so it is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Result<std::string, Text>::failure(os_error(errno));
    if (n == 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
  }
  return bytes;
}

}  // namespace

Result<std::string, Text> read_file_bytes(const std::string& path) {
  const OwnedFd fd(open_regular_file(path));
  if (fd.get() < 0) return Result<std::string, Text>::failure(open_error(errno));
  // The largest value stands for no limit.
  return read_open_file(fd.get(), UINT64_MAX);
}

Result<std::string, Text> read_file_bytes_up_to(const std::string& path, std::uint64_t limit) {
  using R = Result<std::string, Text>;
  const OwnedFd fd(open_regular_file(path));
  if (fd.get() < 0) return R::failure(open_error(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return R::failure(os_error(errno));
  const Text too_large{"job.file_too_large", {{"limit", limit}}};
  // Refuses by size before anything is read. The second check below catches growth: with a limit
  // of 100, a file of 100 bytes that has since become 150 is read to 101 and refused. At
  // UINT64_MAX the extra byte is left out, as adding one would wrap to 0.
  if (static_cast<std::uint64_t>(info.st_size) > limit) return R::failure(too_large);
  // One byte past the limit tells a file that grew since from one that did not.
  R bytes = read_open_file(fd.get(), limit == UINT64_MAX ? limit : limit + 1);
  if (bytes && bytes.value().size() > limit) return R::failure(too_large);
  return bytes;
}

Result<FileHead, Text> read_file_head(const std::string& path, std::size_t count) {
  using R = Result<FileHead, Text>;
  const OwnedFd fd(open_regular_file(path));
  if (fd.get() < 0) return R::failure(open_error(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return R::failure(os_error(errno));
  Result<std::string, Text> bytes = read_open_file(fd.get(), count);
  if (!bytes) return R::failure(bytes.error());
  // The size is the whole file's, taken before the read, so a caller can tell a short file from a
  // head with more behind it.
  return FileHead{std::move(bytes).value(), static_cast<std::uint64_t>(info.st_size)};
}

Result<Done> replace_file_contents(const std::string& path, const std::vector<std::string_view>& pieces) {
  struct stat original {};
  // The path must exist already; this call replaces a file and does not make a new one.
  if (::stat(path.c_str(), &original) != 0) return Result<Done>::failure(os_error_text(errno));
  Result<PendingOutput> pending = PendingOutput::create(path);
  if (!pending) return Result<Done>::failure(pending.error());
  const Result<Done> written = rewrite_file(pending.value().path(), pieces);
  // Returning before the commit means a failed write is never put in the place of `path`.
  if (!written) return written;
  if (const Result<Done, Text> committed = pending.value().commit(); !committed) {
    return Result<Done>::failure(render_message(committed.error()));
  }
  return Done{};
}

Result<Done> rewrite_file(const std::string& path, const std::vector<std::string_view>& pieces) {
  // Without O_CREAT a missing file is an error. O_TRUNC empties the file before the first piece,
  // so a failure midway leaves it incomplete, which is why replace_file_contents points this at
  // the pending path.
  OwnedFd fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (fd.get() < 0 || !write_pieces(fd.get(), pieces)) return Result<Done>::failure(os_error_text(errno));
  // Closed by hand because some file systems report a failed write only at close; release keeps
  // OwnedFd from closing the descriptor a second time.
  if (::close(fd.release()) != 0) return Result<Done>::failure(os_error_text(errno));
  return Done{};
}

}  // namespace klarvo
