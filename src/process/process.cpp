#include "process/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

#include "base/priority.h"
#include "platform/system_calls.h"

extern char** environ;

namespace klarvo {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kGraceAfterTerm = std::chrono::seconds(2);
constexpr std::size_t kTailBytes = 16 * 1024;
constexpr std::size_t kTailLines = 32;

// How each standard stream of the child is connected. kGiven: a descriptor the caller hands over.
enum class Sink { kNull, kInherit, kPipe, kGiven };

struct Spawned {
  pid_t pid = -1;
  int out = -1;  // read end of standard output, when piped
  int err = -1;  // read end of standard error, when piped
};

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

bool is_executable_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Where a program name leads, as a shell would find it: a name with a slash is itself, any other is
// looked up in PATH (an empty entry is the working folder). The error is what exec would report.
Result<std::string, int> resolve_program(const std::string& name) {
  if (name.empty()) return Result<std::string, int>::failure(ENOENT);
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  const std::string search = path != nullptr ? path : "/bin:/usr/bin";
  int error = ENOENT;
  for (std::size_t start = 0;;) {
    const std::size_t colon = search.find(':', start);
    const std::string folder = search.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
    if (is_executable_file(candidate)) return candidate;
    if (::access(candidate.c_str(), F_OK) == 0) error = EACCES;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return Result<std::string, int>::failure(error);
}

std::vector<std::string>& kept_from_children() {
  static std::vector<std::string> names;
  return names;
}

// The environment a child starts with: the application's, less what it keeps for itself. The
// entries are the application's own strings, which nothing changes once threads run.
std::vector<char*> child_environment() {
  const std::vector<std::string>& kept = kept_from_children();
  std::vector<char*> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    if (std::find(kept.begin(), kept.end(), name) == kept.end()) entries.push_back(*entry);
  }
  entries.push_back(nullptr);
  return entries;
}

// Everything the child does between fork and exec: only async-signal-safe calls, no allocation.
struct ChildPlan {
  const char* program;
  char* const* argv;
  char* const* envp;
  const char* working_directory;  // null: stay
  std::array<Sink, 3> sinks;
  std::array<int, 3> pipe_ends;   // given standard input, write ends for piped output streams
  int report;                     // close-on-exec pipe for an errno that stopped the exec
  pid_t parent;
  bool end_with_parent;
  std::optional<int> priority;  // the scheduling priority to run at; none: the parent's
};

[[noreturn]] void fail_in_child(int report) {
  const int error = errno;
  (void)!::write(report, &error, sizeof error);
  ::_exit(127);
}

[[noreturn]] void become_program(const ChildPlan& plan) {
  if (plan.end_with_parent) end_with_parent(plan.parent);
  // A group of its own, so that stopping it reaches whatever it started too (a shell's children
  // would otherwise keep its streams open after it ended).
  ::setpgid(0, 0);
  for (int target = 0; target < 3; ++target) {
    const Sink sink = plan.sinks[static_cast<std::size_t>(target)];
    int source = -1;
    if (sink == Sink::kNull) source = ::open("/dev/null", target == 0 ? O_RDONLY : O_WRONLY);
    if (sink == Sink::kPipe || sink == Sink::kGiven) source = plan.pipe_ends[static_cast<std::size_t>(target)];
    if (sink == Sink::kInherit) continue;
    if (source < 0 || ::dup2(source, target) < 0) fail_in_child(plan.report);
  }
  if (plan.working_directory != nullptr && ::chdir(plan.working_directory) != 0) fail_in_child(plan.report);
  // The child starts with default signal handling and no blocked signal, whatever klarvo does.
  ::signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  close_descriptors_except(plan.report);
  // Before exec, so that every thread the program starts has it; a priority that cannot be set
  // leaves the program at klarvo's own.
  if (plan.priority) ::setpriority(PRIO_PROCESS, 0, *plan.priority);
  ::execve(plan.program, plan.argv, plan.envp);
  fail_in_child(plan.report);
}

Result<Spawned, ProcessError> spawn(const std::vector<std::string>& argv, std::array<Sink, 3> sinks,
                                    const RunOptions& options, bool end_with_parent, int given_input = -1) {
  using R = Result<Spawned, ProcessError>;
  if (argv.empty()) return R::failure({os_error_text(EINVAL)});
  const Result<std::string, int> program = resolve_program(argv[0]);
  if (!program) return R::failure({os_error_text(program.error())});

  std::array<int, 2> out_pipe{-1, -1}, err_pipe{-1, -1}, report{-1, -1};
  auto close_all = [&] {
    for (auto* p : {&out_pipe, &err_pipe, &report}) {
      close_fd((*p)[0]);
      close_fd((*p)[1]);
    }
  };
  if ((sinks[1] == Sink::kPipe && !open_cloexec_pipe(out_pipe)) ||
      (sinks[2] == Sink::kPipe && !open_cloexec_pipe(err_pipe)) || !open_cloexec_pipe(report)) {
    const int e = errno;
    close_all();
    return R::failure({os_error_text(e)});
  }

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::vector<char*> environment = child_environment();
  const ChildPlan plan{program.value().c_str(),
                       args.data(),
                       environment.data(),
                       options.working_directory.empty() ? nullptr : options.working_directory.c_str(),
                       sinks,
                       {given_input, out_pipe[1], err_pipe[1]},
                       report[1],
                       ::getpid(),
                       end_with_parent,
                       lowered_priority(options.niceness)};

  const pid_t pid = ::fork();
  if (pid == 0) become_program(plan);
  const int fork_error = errno;
  if (pid > 0) ::setpgid(pid, pid);  // as the child does, so no stop can come before its group exists
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  close_fd(report[1]);
  if (pid < 0) {
    close_all();
    return R::failure({os_error_text(fork_error)});
  }
  // The report pipe closes on exec; an errno on it means the program never started.
  int exec_error = 0;
  ssize_t n;
  while ((n = ::read(report[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
  }
  close_fd(report[0]);
  if (n == sizeof exec_error) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    close_all();
    return R::failure({os_error_text(exec_error)});
  }
  return Spawned{pid, out_pipe[0], err_pipe[0]};
}

// How a run's process group is signalled: directly, or by the server that forked it.
using Signaller = std::function<void(int signal)>;

// Watches a running child on behalf of its options: the stop signal and the time limit.
class Supervisor {
 public:
  Supervisor(pid_t pid, const RunOptions& options, Signaller signaller = nullptr)
      : signaller_(signaller ? std::move(signaller) : [pid](int signal) { ::kill(-pid, signal); }),
        stop_(options.stop),
        deadline_(options.time_limit ? std::optional(Clock::now() + *options.time_limit) : std::nullopt) {}

  // How long a wait may block before the next look: forever when there is nothing to watch.
  int poll_timeout_ms() const { return stop_ || deadline_ ? 100 : -1; }

  void look(ExitStatus& status) {
    const Clock::time_point now = Clock::now();
    if (stop_ && stop_->raised() && !term_sent_) {
      signaller_(SIGTERM);
      term_sent_ = now;
      status.stopped = true;
    }
    if (term_sent_ && now - *term_sent_ >= kGraceAfterTerm) kill_once();
    if (deadline_ && now >= *deadline_ && !killed_) {
      kill_once();
      status.timed_out = true;
    }
  }

 private:
  void kill_once() {
    if (!killed_) signaller_(SIGKILL);
    killed_ = true;
  }

  Signaller signaller_;
  std::shared_ptr<const StopSignal> stop_;
  std::optional<Clock::time_point> deadline_;
  std::optional<Clock::time_point> term_sent_;
  bool killed_ = false;
};

void set_ending(ExitStatus& status, int raw) {
  status.code = WIFEXITED(raw) ? std::optional(WEXITSTATUS(raw)) : std::nullopt;
  status.signal = WIFSIGNALED(raw) ? std::optional(WTERMSIG(raw)) : std::nullopt;
}

Result<ExitStatus, ProcessError> wait_for(pid_t pid, Supervisor& supervisor, ExitStatus status) {
  int raw = 0;
  // A watched child is usually gone by now (its streams ended): look often at first, then less.
  std::chrono::milliseconds pause(1);
  for (;;) {
    const pid_t done = ::waitpid(pid, &raw, supervisor.poll_timeout_ms() < 0 ? 0 : WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return Result<ExitStatus, ProcessError>::failure({os_error_text(errno), true});
    if (done == 0) {
      supervisor.look(status);
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::milliseconds(supervisor.poll_timeout_ms()));
    }
  }
  set_ending(status, raw);
  return status;
}

using ChunkHandler = std::function<void(std::string_view chunk)>;

// Reads the child's piped streams until both end, handing each chunk to its handler; the stop
// signal and the time limit are looked at between reads.
void pump(std::array<int, 2> streams, const std::array<ChunkHandler, 2>& handlers, std::size_t block,
          Supervisor& supervisor, ExitStatus& status) {
  std::array<pollfd, 2> fds{pollfd{streams[0], POLLIN, 0}, pollfd{streams[1], POLLIN, 0}};
  int open_streams = (streams[0] >= 0) + (streams[1] >= 0);
  std::vector<char> buffer(block);
  while (open_streams > 0) {
    supervisor.look(status);
    const int ready = ::poll(fds.data(), fds.size(), supervisor.poll_timeout_ms());
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        handlers[i](std::string_view(buffer.data(), static_cast<std::size_t>(n)));
      } else if (n == 0 || errno != EINTR) {
        close_fd(fds[i].fd);  // poll skips negative descriptors
        --open_streams;
      }
    }
  }
  for (pollfd& p : fds) close_fd(p.fd);
}

// Both streams collected whole into `captured`, as capture hands them back.
void pump_whole(int out, int err, Supervisor& supervisor, Captured& captured) {
  pump({out, err},
       {[&](std::string_view chunk) { captured.out.append(chunk); },
        [&](std::string_view chunk) { captured.err.append(chunk); }},
       65536, supervisor, captured.status);
}

// The last lines of a stream, bounded in bytes while it runs and in lines at the end.
class Tail {
 public:
  void add(std::string_view chunk) {
    text_.append(chunk);
    if (text_.size() > 2 * kTailBytes) text_.erase(0, text_.size() - kTailBytes);
  }
  std::string take() {
    std::string_view kept(text_);
    if (kept.size() > kTailBytes) kept.remove_prefix(kept.size() - kTailBytes);
    while (!kept.empty() && (kept.back() == '\n' || kept.back() == '\r')) kept.remove_suffix(1);
    std::size_t lines = 0;
    for (std::size_t i = kept.size(); i > 0; --i) {
      if (kept[i - 1] == '\n' && ++lines == kTailLines) {
        kept.remove_prefix(i);
        break;
      }
    }
    return std::string(kept);
  }

 private:
  std::string text_;
};

// Holds one of a run's slots, when it has any, from before its program starts until after it is reaped.
class SlotHeld {
 public:
  explicit SlotHeld(RunSlots* slots) : slots_(slots) {
    if (slots_ != nullptr) slots_->take();
  }
  ~SlotHeld() {
    if (slots_ != nullptr) slots_->give_back();
  }
  SlotHeld(const SlotHeld&) = delete;
  SlotHeld& operator=(const SlotHeld&) = delete;

 private:
  RunSlots* slots_;
};

Result<ExitStatus, ProcessError> run_and_wait(const std::vector<std::string>& argv, Sink out, Sink err,
                                              const RunOptions& options) {
  const SlotHeld slot(options.slots);
  auto spawned = spawn(argv, {Sink::kNull, out, err}, options, true);
  if (!spawned) return Result<ExitStatus, ProcessError>::failure(spawned.error());
  Supervisor supervisor(spawned.value().pid, options);
  return wait_for(spawned.value().pid, supervisor, {});
}

// capture, once the run holds its slot.
Result<Captured, ProcessError> capture(const std::vector<std::string>& argv, const RunOptions& options) {
  using R = Result<Captured, ProcessError>;
  auto spawned = spawn(argv, {Sink::kNull, Sink::kPipe, Sink::kPipe}, options, true);
  if (!spawned) return R::failure(spawned.error());
  const Spawned& child = spawned.value();
  Supervisor supervisor(child.pid, options);
  Captured captured;
  pump_whole(child.out, child.err, supervisor, captured);
  auto waited = wait_for(child.pid, supervisor, captured.status);
  if (!waited) return R::failure(waited.error());
  captured.status = std::move(waited.value());
  return captured;
}

void reap_in_background(pid_t pid) {
  std::thread([pid] {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// A run forked by a started copy, with the read ends of its output streams.
struct ServedRun {
  std::shared_ptr<RunForker> server;
  int pid = -1;
  int out = -1;
  int err = -1;
};

// Asks the forker for a run, finding it again once if it has gone since the last; nothing when it
// cannot be had.
std::optional<ServedRun> start_served(const FindForker& find_forker, const std::vector<std::string>& argv,
                                      const std::string& folder, int niceness) {
  std::array<int, 2> out{-1, -1}, err{-1, -1};
  const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  std::optional<ServedRun> run;
  if (input >= 0 && open_cloexec_pipe(out) && open_cloexec_pipe(err)) {
    for (int attempt = 0; attempt < 2 && !run; ++attempt) {
      const auto server = find_forker();
      if (!server) break;
      if (const auto pid = server.value()->start(argv, folder, {input, out[1], err[1]}, niceness)) {
        run = ServedRun{server.value(), pid.value(), out[0], err[0]};
      }
    }
  }
  for (int* fd : {&out[1], &err[1]}) close_fd(*fd);
  if (input >= 0) ::close(input);
  if (!run) {
    close_fd(out[0]);
    close_fd(err[0]);
  }
  return run;
}

}  // namespace

std::string os_error_text(int error_number) {
  return std::string(strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

Text os_error(int error_number) { return Text{"job.system_error", {{"reason", os_error_text(error_number)}}}; }

std::optional<Text> signal_reason(const ExitStatus& status) {
  if (!status.signal) return std::nullopt;
  const char* name = ::sigabbrev_np(*status.signal);
  if (name == nullptr) return Text{"job.ended_by_signal", {{"number", *status.signal}}};
  return Text{"job.ended_by_named_signal", {{"number", *status.signal}, {"name", name}}};
}

Result<Captured, ProcessError> run_capture(const std::vector<std::string>& argv, const RunOptions& options) {
  const SlotHeld slot(options.slots);
  return capture(argv, options);
}

Result<Captured, ProcessError> run_capture_forked(const FindForker& find_forker, const std::vector<std::string>& argv,
                                                  const RunOptions& options) {
  const SlotHeld slot(options.slots);
  std::optional<ServedRun> run = start_served(find_forker, argv, options.working_directory, options.niceness);
  if (!run) return capture(argv, options);
  Supervisor supervisor(run->pid, options, [server = run->server, pid = run->pid](int signal) {
    server->signal(pid, signal);
  });
  Captured captured;
  pump_whole(run->out, run->err, supervisor, captured);
  std::optional<int> raw;
  while (!(raw = run->server->wait(run->pid, std::chrono::milliseconds(std::max(supervisor.poll_timeout_ms(), 100))))) {
    supervisor.look(captured.status);
  }
  set_ending(captured.status, *raw);
  return captured;
}

Result<Done, ProcessError> launch_server(const std::vector<std::string>& argv, int channel) {
  auto spawned = spawn(argv, {Sink::kGiven, Sink::kNull, Sink::kNull}, {}, false, channel);
  if (!spawned) return Result<Done, ProcessError>::failure(spawned.error());
  reap_in_background(spawned.value().pid);
  return Done{};
}

Result<ExitStatus, ProcessError> run_progress(const std::vector<std::string>& argv, const LineHandler& on_line,
                                              const RunOptions& options) {
  const SlotHeld slot(options.slots);
  auto spawned = spawn(argv, {Sink::kNull, Sink::kPipe, Sink::kPipe}, options, true);
  if (!spawned) return Result<ExitStatus, ProcessError>::failure(spawned.error());
  const Spawned& child = spawned.value();
  Supervisor supervisor(child.pid, options);
  ExitStatus status;
  std::string pending;
  Tail tail;
  const auto on_out = [&](std::string_view chunk) {
    pending.append(chunk);
    std::size_t start = 0;
    for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      on_line(std::string_view(pending).substr(start, nl - start));
    }
    pending.erase(0, start);
  };
  pump({child.out, child.err}, {on_out, [&](std::string_view chunk) { tail.add(chunk); }}, 8192, supervisor, status);
  if (!pending.empty()) on_line(pending);
  auto waited = wait_for(child.pid, supervisor, status);
  if (waited) waited.value().err_tail = tail.take();
  return waited;
}

Result<ExitStatus, ProcessError> run_inherit(const std::vector<std::string>& argv, const RunOptions& options) {
  return run_and_wait(argv, Sink::kInherit, Sink::kInherit, options);
}

Result<ExitStatus, ProcessError> run_discard(const std::vector<std::string>& argv, const RunOptions& options) {
  return run_and_wait(argv, Sink::kNull, Sink::kNull, options);
}

Result<Done, ProcessError> launch(const std::vector<std::string>& argv, LaunchStreams streams) {
  const Sink sink = streams == LaunchStreams::kNull ? Sink::kNull : Sink::kInherit;
  // A launched program (a file manager, a terminal) is the user's and outlives klarvo.
  auto spawned = spawn(argv, {Sink::kNull, sink, sink}, {}, false);
  if (!spawned) return Result<Done, ProcessError>::failure(spawned.error());
  reap_in_background(spawned.value().pid);
  return Done{};
}

void keep_from_children(std::vector<std::string> names) { kept_from_children() = std::move(names); }

}  // namespace klarvo
