/*
 * Linux's side of the few calls that differ between POSIX systems: pipes, file times and stamps,
 * and two steps a child takes between fork and exec.
 */
#include "platform/system_calls.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace klarvo {

bool open_cloexec_pipe(std::array<int, 2>& ends) { return pipe2(ends.data(), O_CLOEXEC) == 0; }

std::int64_t modified_seconds(const struct stat& info) { return info.st_mtim.tv_sec; }

namespace {
std::int64_t nanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}
}  // namespace

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
  struct stat info {};
  // stat follows links, so a dangling one yields no stamp.
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileStamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                   static_cast<std::int64_t>(info.st_size), nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}

void close_descriptors_except(int keep) {
  const auto close_between = [](unsigned first, unsigned last) {
    // Where close_range fails, descriptors are closed one by one, up to 65535.
    if (first > last || ::close_range(first, last, 0) == 0) return;
    for (unsigned fd = first; fd <= last && fd < 65536; ++fd) ::close(static_cast<int>(fd));
  };
  if (keep < 3) {
    close_between(3, ~0U);
    return;
  }
  // With keep at 3 this range is 3 to 2, which close_between skips as empty.
  close_between(3, static_cast<unsigned>(keep) - 1);
  close_between(static_cast<unsigned>(keep) + 1, ~0U);
}

void end_with_parent(int parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // Asked after prctl: a parent that ended before the request would never trigger the signal.
  if (::getppid() != parent) ::_exit(127);
}

}  // namespace klarvo
