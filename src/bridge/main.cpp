// klarvo-bridge: klarvo's commands without a window, as JSON Lines on the standard streams, or
// with `--http PORT` as the page and its bridge over HTTP for an ordinary browser. Its messages are
// Swedish unless `--lang en` or KLARVO_LANG=en asks for English.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bridge/bridge_options.h"
#include "bridge/http_server.h"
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

int main(int argc, char** argv) {
  const klarvo::Result<klarvo::BridgeOptions> options =
      klarvo::read_bridge_options(std::vector<std::string>(argv + 1, argv + argc), std::getenv("KLARVO_LANG"));
  if (!options) {
    std::fprintf(stderr, "klarvo-bridge: %s\n%s\n", options.error().c_str(), klarvo::kBridgeUsage);
    return 2;
  }
  klarvo::set_message_language(options.value().language);
  signal(SIGPIPE, SIG_IGN);
  int in_fd = -1, out_fd = -1;
  if (!take_protocol_streams(in_fd, out_fd)) {
    std::perror("klarvo-bridge");
    return 1;
  }
  if (const std::optional<int> port = options.value().http_port) return klarvo::serve_http(*port, out_fd);
  return klarvo::serve_json_lines(in_fd, out_fd);
}
