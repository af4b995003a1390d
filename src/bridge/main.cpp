// klarvo-bridge: klarvo's commands without a window, as JSON Lines on the standard streams.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "bridge/json_lines.h"

namespace {

// The protocol owns the process's real standard streams. The programs klarvo runs may inherit
// standard output and input (thumbnails, the terminal), so those are pointed elsewhere: whatever
// a child writes goes to standard error, and no child can read a request meant for the bridge.
bool take_protocol_streams(int& in_fd, int& out_fd) {
  in_fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  out_fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (in_fd < 0 || out_fd < 0) return false;
  const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_fd < 0) return false;
  dup2(null_fd, STDIN_FILENO);
  close(null_fd);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  return true;
}

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  int in_fd = -1, out_fd = -1;
  if (!take_protocol_streams(in_fd, out_fd)) {
    std::perror("klarvo-bridge");
    return 1;
  }
  return klarvo::serve_json_lines(in_fd, out_fd);
}
