#pragma once
// A program that serves runs of itself from one started copy (klarvo-sips --serve): the copy has its
// libraries loaded once, and each run is a child it forks, with the run's own arguments, standard
// streams and process group. Starting the program costs more than most of its runs; a fork costs a
// millisecond. The server is started on its first run and again whenever it has gone; it ends when
// klarvo does, in whatever way, since it ends when its socket closes.
#include <array>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "process/process.h"

namespace klarvo {

class ToolServer : public RunForker {
 public:
  // The running server of `program`; a new one when there is none or the last has gone.
  static Result<std::shared_ptr<ToolServer>, ProcessError> of(const std::string& program);

  // Starts a run of `argv` (argv[0] names the program as a fresh start would) in `folder` (empty:
  // the server's) with these standard input, output and error; its process id. The descriptors
  // stay the caller's to close.
  Result<int, ProcessError> start(const std::vector<std::string>& argv, const std::string& folder,
                                  std::array<int, 3> streams, int niceness) override;
  // Signals the run's process group while it has not been reaped.
  void signal(int pid, int signal) override;
  // The run's wait status once it has ended; nothing while it still runs at the end of `timeout`.
  // A server that went away took its runs with it: they count as killed.
  std::optional<int> wait(int pid, std::chrono::milliseconds timeout) override;

  explicit ToolServer(int socket);
  ToolServer(const ToolServer&) = delete;
  ToolServer& operator=(const ToolServer&) = delete;
  ~ToolServer() override;

 private:
  bool gone() const;
  void read_messages();

  int socket_;
  std::mutex starting_;  // one start at a time, so that the server's answers pair with them
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> answers_;  // to starts, in order
  std::map<int, int> ended_;          // pid → wait status, until collected
  bool gone_ = false;
};

// run_capture for a program that serves its runs from one started copy: `server` names it; each run is
// a child the server forks, stopped and limited as any other. A server that cannot be started or
// reached leaves the run to a fresh start of argv[0].
Result<Captured, ProcessError> run_capture_served(const std::string& server, const std::vector<std::string>& argv,
                                                  const RunOptions& options = {});

}  // namespace klarvo
