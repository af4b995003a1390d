#pragma once
// Every external program klarvo runs goes through here: started directly from an argument vector
// (never a shell), with one of five ways of handling its standard streams, and always reaped. A
// program starts with its three standard streams and no other descriptor of klarvo's, and one that
// klarvo waits for ends when klarvo ends, even when klarvo is killed outright.
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "texts/text.h"

namespace klarvo {

// The system's description of why a program could not be started or waited for,
// as "{message} (os error {number})".
struct ProcessError {
  std::string text;
  bool started = false;  // the program ran, and waiting for it failed
};
std::string os_error_text(int error_number);
// The same as a Text, for a failure whose other causes are klarvo's own texts.
Text os_error(int error_number);

struct ExitStatus {
  std::optional<int> code;  // absent when the program was ended by a signal
  std::optional<int> signal;  // the signal that ended it, when one did
  bool stopped = false;     // its StopSignal was raised while it ran
  bool timed_out = false;   // it outlived its time limit and was killed
  std::string err_tail;     // the last lines of standard error, where they are kept (run_progress)
  bool success() const { return code == 0 && !stopped && !timed_out; }
};

// Why a program that ended by a signal ended, as "avslutades av signal 9 (SIGKILL)"; nothing otherwise.
std::optional<Text> signal_reason(const ExitStatus& status);

// Raised from any thread to stop the program it was given to: SIGTERM at once, SIGKILL when the
// program has not ended 2 s later. A signal raised before the start stops the program as it starts.
class StopSignal {
 public:
  void raise() { raised_.store(true); }
  bool raised() const { return raised_.load(); }

 private:
  std::atomic<bool> raised_{false};
};

// How many programs of one sort may run at once. A run given these slots waits for a free one
// before its program starts (its time limit counts from then) and frees it once the program is reaped.
class RunSlots {
 public:
  explicit RunSlots(std::ptrdiff_t count) : free_(count) {}
  void take() { free_.acquire(); }
  void give_back() { free_.release(); }

 private:
  std::counting_semaphore<> free_;
};

struct RunOptions {
  std::string working_directory;  // empty: the application's own
  std::optional<std::chrono::milliseconds> time_limit;  // then SIGKILL; absent: no limit
  std::shared_ptr<const StopSignal> stop;
  RunSlots* slots = nullptr;  // absent: the program starts at once
  int niceness = 0;  // how far below klarvo's own scheduling priority the program runs (nice(1)'s steps)
};

struct Captured {
  ExitStatus status;
  std::string out;  // raw bytes of standard output
  std::string err;  // raw bytes of standard error
};

// capture: empty standard input; both output streams collected whole, read concurrently.
Result<Captured, ProcessError> run_capture(const std::vector<std::string>& argv, const RunOptions& options = {});

// progress: standard output handed over line by line (without the line feed) while the program
// runs, read in 8 KiB blocks; standard error is read alongside, so it can never stall the program,
// and its last lines (at most 32 lines, 16 KiB) are kept in ExitStatus::err_tail.
using LineHandler = std::function<void(std::string_view line)>;
Result<ExitStatus, ProcessError> run_progress(const std::vector<std::string>& argv, const LineHandler& on_line,
                                              const RunOptions& options = {});

// inherit: the application's output streams; standard input is the null device, so a program that
// reads keys (ffmpeg does) can never take the application's own input.
Result<ExitStatus, ProcessError> run_inherit(const std::vector<std::string>& argv, const RunOptions& options = {});

// discard: output streams to the null device.
Result<ExitStatus, ProcessError> run_discard(const std::vector<std::string>& argv, const RunOptions& options = {});

// A started copy of a program that forks runs of itself on request (tool_server.h has the one klarvo
// uses): each run gets its own arguments, folder and standard streams, and is signalled and waited
// for through the copy that forked it.
class RunForker {
 public:
  virtual ~RunForker() = default;
  // The run's process id; the descriptors stay the caller's to close.
  virtual Result<int, ProcessError> start(const std::vector<std::string>& argv, const std::string& folder,
                                          std::array<int, 3> streams, int niceness) = 0;
  virtual void signal(int pid, int signal) = 0;
  // The run's wait status once it has ended; nothing while it still runs at the end of `timeout`.
  virtual std::optional<int> wait(int pid, std::chrono::milliseconds timeout) = 0;
};

// The forker to ask for a run, started when there is none; asked again once if a run cannot be had.
using FindForker = std::function<Result<std::shared_ptr<RunForker>, ProcessError>()>;

// capture, as above, for a run forked by a started copy: stopped and limited as any other run. A
// copy that cannot be had or reached leaves the run to a fresh start of argv[0].
Result<Captured, ProcessError> run_capture_forked(const FindForker& find_forker, const std::vector<std::string>& argv,
                                                  const RunOptions& options = {});

// serve: started with `channel` as its standard input and its output streams on the null device;
// not waited for (a background thread reaps it). It does not end with the thread that started it:
// a server ends when its channel closes.
Result<Done, ProcessError> launch_server(const std::vector<std::string>& argv, int channel);

// Variables the application set for itself alone: no program it starts sees them. Called at start,
// before any other thread runs; the names stay for the life of the process.
void keep_from_children(std::vector<std::string> names);

// launch: started and not waited for; a background thread reaps it when it ends.
enum class LaunchStreams { kNull, kInherit };
Result<Done, ProcessError> launch(const std::vector<std::string>& argv, LaunchStreams streams);

}  // namespace klarvo
