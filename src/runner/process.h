#pragma once
// Every external program klarvo runs goes through here: started directly from an argument vector
// (never a shell), with one of five ways of handling its standard streams, and always reaped.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace klarvo {

// The system's description of why a program could not be started or waited for,
// as "{message} (os error {number})".
struct ProcessError {
  std::string text;
  bool started = false;  // the program ran, and waiting for it failed
};
std::string os_error_text(int error_number);

struct ExitStatus {
  std::optional<int> code;  // absent when the program was ended by a signal
  bool success() const { return code == 0; }
};

struct RunOptions {
  std::string working_directory;  // empty: the application's own
};

struct Captured {
  ExitStatus status;
  std::string out;  // raw bytes of standard output
  std::string err;  // raw bytes of standard error
};

// capture: empty standard input; both output streams collected whole, read concurrently.
Result<Captured, ProcessError> run_capture(const std::vector<std::string>& argv, const RunOptions& options = {});

// progress: standard output handed over line by line (without the line feed) while the program
// runs, read in 8 KiB blocks; standard error goes to the null device so it can never stall it.
using LineHandler = std::function<void(std::string_view line)>;
Result<ExitStatus, ProcessError> run_progress(const std::vector<std::string>& argv, const LineHandler& on_line,
                                              const RunOptions& options = {});

// inherit: the application's output streams; standard input is the null device, so a program that
// reads keys (ffmpeg does) can never take the application's own input.
Result<ExitStatus, ProcessError> run_inherit(const std::vector<std::string>& argv, const RunOptions& options = {});

// discard: output streams to the null device.
Result<ExitStatus, ProcessError> run_discard(const std::vector<std::string>& argv, const RunOptions& options = {});

// launch: started and not waited for; a background thread reaps it when it ends.
enum class LaunchStreams { kNull, kInherit };
Result<Done, ProcessError> launch(const std::vector<std::string>& argv, LaunchStreams streams);

}  // namespace klarvo
