/*
 * Starts child processes and collects their output, passes it on line by line, or just waits for
 * them to end. The run functions share spawn, which connects the standard streams, and wait_for,
 * which reaps the child and turns its status into an exit code. Piped output is read to its end
 * before the wait, since a child blocked on a full pipe would never exit. launch leaves the wait
 * to a detached thread and returns at once.
 */
#include "runner/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/system_calls.h"

extern char** environ;

namespace klarvo {
namespace {

// How each standard stream of the child is connected.
enum class Sink { kNull, kInherit, kPipe };

// Whoever receives this must close the read ends and reap pid; a stream that is not piped stays at
// -1.
struct Spawned {
  pid_t pid = -1;
  int out = -1;  // read end of standard output, when piped
  int err = -1;  // read end of standard error, when piped
};

// Ties the actions to a scope, so that each return from spawn frees them. Copying is off because
// two copies would destroy the same actions.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Setting -1 makes a second call harmless; otherwise it could close a number the system has since
// given to another file.
void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

Result<Spawned, ProcessError> spawn(const std::vector<std::string>& argv, Sink in, Sink out, Sink err,
                                    const RunOptions& options) {
  using R = Result<Spawned, ProcessError>;
  if (argv.empty()) return R::failure({os_error_text(EINVAL)});
  std::array<int, 2> out_pipe{-1, -1}, err_pipe{-1, -1};
  auto close_all = [&] {
    for (int* fd : {&out_pipe[0], &out_pipe[1], &err_pipe[0], &err_pipe[1]}) close_fd(*fd);
  };
  if ((out == Sink::kPipe && !open_cloexec_pipe(out_pipe)) || (err == Sink::kPipe && !open_cloexec_pipe(err_pipe))) {
    // Saved before close_all, whose calls may change errno. The first pipe may already be open
    // when the second one fails.
    const int e = errno;
    close_all();
    return R::failure({os_error_text(e)});
  }

  FileActions actions;
  // kInherit adds no action, which leaves the child with the parent's own stream.
  const auto connect = [&](int target, Sink sink, int pipe_write_end, int null_flags) {
    if (sink == Sink::kNull) posix_spawn_file_actions_addopen(actions.get(), target, "/dev/null", null_flags, 0);
    // The copy made by dup2 survives the exec, while the pipe's original descriptors are
    // close-on-exec and disappear from the child.
    if (sink == Sink::kPipe) posix_spawn_file_actions_adddup2(actions.get(), pipe_write_end, target);
  };
  connect(STDIN_FILENO, in, -1, O_RDONLY);
  connect(STDOUT_FILENO, out, out_pipe[1], O_WRONLY);
  connect(STDERR_FILENO, err, err_pipe[1], O_WRONLY);
  // Changes folder in the child only, so runs in different folders do not disturb each other or
  // the application.
  if (!options.working_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(actions.get(), options.working_directory.c_str());
  }

  // The child starts with default signal handling, whatever the application ignores.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored through exec, and a tool writing to a closed pipe would then
  // get errors instead of being ended.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t no_mask;
  sigemptyset(&no_mask);
  // Blocked signals are inherited too; the empty mask lets the child receive those that the
  // starting thread has blocked.
  posix_spawnattr_setsigmask(&attributes, &no_mask);
  // The signal set and the mask have no effect unless their flags are given here.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> args;
  // The pointers lead into argv's strings, which outlive the call. posix_spawnp takes them as
  // non-const but does not change the text, and finds the end of the list by the null.
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  // A name without a slash is looked up in the search path, like any shell would.
  const int rc = posix_spawnp(&pid, args[0], actions.get(), &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  // The parent must drop its write ends: while one is open, reading never reaches end of file and
  // the reading loops would wait for ever.
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  // posix_spawnp returns its error number, so errno is not consulted here.
  if (rc != 0) {
    close_all();
    return R::failure({os_error_text(rc)});
  }
  return Spawned{pid, out_pipe[0], err_pipe[0]};
}

Result<ExitStatus, ProcessError> wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // EINTR only means that a signal interrupted the wait, so it is tried again.
    if (errno != EINTR) return Result<ExitStatus, ProcessError>::failure({os_error_text(errno), true});
  }
  if (WIFEXITED(status)) return ExitStatus{WEXITSTATUS(status)};
  // A child ended by a signal has no exit code, and the empty value keeps that apart from every
  // numeric one.
  return ExitStatus{std::nullopt};
}

Result<ExitStatus, ProcessError> run_and_wait(const std::vector<std::string>& argv, Sink out, Sink err,
                                              const RunOptions& options) {
  auto spawned = spawn(argv, Sink::kNull, out, err, options);
  if (!spawned) return Result<ExitStatus, ProcessError>::failure(spawned.error());
  return wait_for(spawned.value().pid);
}

}  // namespace

std::string os_error_text(int error_number) {
  // ENOENT, for example, gives "No such file or directory (os error 2)" on Linux and macOS.
  return std::string(strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

Result<Captured, ProcessError> run_capture(const std::vector<std::string>& argv, const RunOptions& options) {
  using R = Result<Captured, ProcessError>;
  auto spawned = spawn(argv, Sink::kNull, Sink::kPipe, Sink::kPipe, options);
  if (!spawned) return R::failure(spawned.error());
  Spawned& child = spawned.value();

  Captured captured;
  // Both pipes are watched together. Reading one to its end first could hang, with the child
  // blocked on the other once that pipe is full.
  std::array<pollfd, 2> fds{pollfd{child.out, POLLIN, 0}, pollfd{child.err, POLLIN, 0}};
  std::array<std::string*, 2> into{&captured.out, &captured.err};
  char buffer[65536];
  int open_streams = 2;
  while (open_streams > 0) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // Takes any event, not just POLLIN: a closed pipe may report only POLLHUP, and the read that
      // follows returns 0, which marks the end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // Reached at end of file or on a real error; an interrupted read leaves the stream open
        // for the next poll.
        close(fds[i].fd);
        fds[i].fd = -1;  // poll skips negative descriptors
        --open_streams;
      }
    }
  }
  // Has something to close only when poll itself failed; after a normal end both descriptors are
  // already -1.
  for (pollfd& p : fds) close_fd(p.fd);
  auto status = wait_for(child.pid);
  if (!status) return R::failure(status.error());
  captured.status = status.value();
  return captured;
}

Result<ExitStatus, ProcessError> run_progress(const std::vector<std::string>& argv, const LineHandler& on_line,
                                              const RunOptions& options) {
  auto spawned = spawn(argv, Sink::kNull, Sink::kPipe, Sink::kNull, options);
  if (!spawned) return Result<ExitStatus, ProcessError>::failure(spawned.error());
  Spawned& child = spawned.value();

  // Holds an unfinished line between reads: "ab" followed by "c\nd" delivers "abc" and keeps "d".
  std::string pending;
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(child.out, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      // The line comes without its newline, as a view into `pending` that the erase below
      // invalidates, so a handler must copy what it wants to keep.
      on_line(std::string_view(pending).substr(start, nl - start));
    }
    // Done once per read rather than per line, which avoids moving the remaining text again for
    // each short line.
    pending.erase(0, start);
  }
  // Output that ends without a newline still delivers its last line.
  if (!pending.empty()) on_line(pending);
  close_fd(child.out);
  return wait_for(child.pid);
}

Result<ExitStatus, ProcessError> run_inherit(const std::vector<std::string>& argv, const RunOptions& options) {
  // Only the two output streams are inherited; run_and_wait gives the child /dev/null as standard
  // input.
  return run_and_wait(argv, Sink::kInherit, Sink::kInherit, options);
}

Result<ExitStatus, ProcessError> run_discard(const std::vector<std::string>& argv, const RunOptions& options) {
  return run_and_wait(argv, Sink::kNull, Sink::kNull, options);
}

Result<Done, ProcessError> launch(const std::vector<std::string>& argv, LaunchStreams streams) {
  const Sink sink = streams == LaunchStreams::kNull ? Sink::kNull : Sink::kInherit;
  auto spawned = spawn(argv, Sink::kNull, sink, sink, {});
  if (!spawned) return Result<Done, ProcessError>::failure(spawned.error());
  // Someone must reap the child or it stays behind as a zombie. The thread holds its own copy of
  // the pid, so it needs nothing from this call after the return.
  std::thread([pid = spawned.value().pid] { (void)wait_for(pid); }).detach();
  return Done{};
}

}  // namespace klarvo
