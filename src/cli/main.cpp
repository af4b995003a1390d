// klarvo: the command line in front of the window. A command (convert, info, presets, profiles,
// --help, --version) runs here without loading the window's toolkit; anything else, files included,
// is handed to the window program, which takes over this process.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "platform/platform.h"
#include "texts/language.h"

namespace {

// Results own the real standard output; a program klarvo runs writes to standard error instead, and
// none reads the terminal.
bool take_standard_streams(int& out_fd) {
  out_fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (out_fd < 0) return false;
  const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_fd < 0) return false;
  dup2(null_fd, STDIN_FILENO);
  close(null_fd);
  return dup2(STDERR_FILENO, STDOUT_FILENO) >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && klarvo::cli::names_command(argv[1])) {
    klarvo::set_message_language(klarvo::language_from_environment());
    signal(SIGPIPE, SIG_IGN);
    int out_fd = -1;
    if (!take_standard_streams(out_fd)) {
      std::perror("klarvo");
      return klarvo::cli::kSomeFailed;
    }
    return klarvo::cli::run_command(std::vector<std::string>(argv + 1, argv + argc), out_fd, STDERR_FILENO);
  }
  const std::string& window = klarvo::default_platform().window_program;
  execv(window.c_str(), argv);
  std::perror(window.c_str());
  return klarvo::cli::kSomeFailed;
}
