#include "bridge/json_lines.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <thread>

#include "app/dispatcher.h"
#include "app/job_registry.h"
#include "app/request_envelope.h"
#include "base/app_handle.h"
#include "base/descriptor_io.h"
#include "base/json_input.h"
#include "base/worker_pool.h"

namespace klarvo {
namespace {

// Writes whole lines; lines from different threads never interleave.
class LineWriter {
 public:
  explicit LineWriter(int fd) : fd_(fd) {}

  void write_line(const json& message) {
    const std::string line = dump_json(message) + "\n";
    std::lock_guard lock(mutex_);
    write_all(fd_, line);  // when the reader went away, nothing more can be told
  }

 private:
  int fd_;
  std::mutex mutex_;
};

class EventLines : public AppHandle {
 public:
  explicit EventLines(LineWriter& out) : out_(out) {}
  void emit(std::string_view event, const json& payload) override { out_.write_line(event_message(event, payload)); }

 private:
  LineWriter& out_;
};

void handle_line(std::string_view text, const Dispatcher& dispatcher, LineWriter& out) {
  const auto reject = [&](const json& id, std::string why) {
    out.write_line(answer_message(Answer::reject(std::move(why)), id));
  };
  Result<JsonInput> parsed = parse_json_input(text);
  if (!parsed) return reject(nullptr, "request is not JSON: " + parsed.error());
  const JsonInput& input = parsed.value();
  const JsonView request(input);
  if (!input.root.is_object()) return reject(nullptr, "request is not a JSON object");
  const json id = request.find("id") ? *request.find("id") : json(nullptr);
  if (const std::string* repeated = request.repeated_key()) {
    return reject(id, "request gives `" + *repeated + "` more than once");
  }
  const json* cmd = request.find("cmd");
  if (cmd == nullptr || !cmd->is_string()) return reject(id, "request has no text `cmd`");
  run_request(dispatcher, {id, cmd->get<std::string>(), request_arguments(request)},
              [&out](const json& answer) { out.write_line(answer); });
}

// SIGINT, SIGTERM and SIGHUP, taken by a thread of their own rather than a handler: the first one stops
// every job and makes `woken_fd` readable, so the reading loop stops taking requests. Made before any
// other thread, which then all inherit the signals blocked.
class StopOnSignal {
 public:
  StopOnSignal() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    sigaddset(&signals_, SIGHUP);  // the terminal it ran in closed
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    if (pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    waiter_ = std::thread([this] {
      int number = 0;
      sigwait(&signals_, &number);
      if (finished_.load()) return;
      taken_.store(number);
      running_jobs().cancel_all();
      if (wake_[1] >= 0) write_all(wake_[1], "x");
    });
  }
  ~StopOnSignal() {
    finished_.store(true);
    pthread_kill(waiter_.native_handle(), SIGTERM);  // taken by sigwait, as the signal is blocked
    waiter_.join();
    for (const int fd : wake_) {
      if (fd >= 0) close(fd);
    }
  }
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;

  int woken_fd() const { return wake_[0]; }
  // The signal that stopped the bridge; 0 while none has.
  int taken() const { return taken_.load(); }

 private:
  sigset_t signals_;
  std::atomic<int> taken_{0};
  int wake_[2] = {-1, -1};
  std::atomic<bool> finished_{false};
  std::thread waiter_;
};

// Waits until `in_fd` has something to read (true) or a stop signal came (false).
bool input_ready(int in_fd, int woken_fd) {
  pollfd fds[2] = {{in_fd, POLLIN, 0}, {woken_fd, POLLIN, 0}};
  while (true) {
    const int ready = poll(fds, woken_fd >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return true;  // let the read report what is wrong
    if (woken_fd >= 0 && fds[1].revents != 0) return false;
    return true;
  }
}

}  // namespace

int serve_json_lines(int in_fd, int out_fd) {
  StopOnSignal stop;
  LineWriter out(out_fd);
  EventLines events(out);
  WorkerPool workers;
  const Dispatcher dispatcher(events, workers);

  LineReader reader(kMaxRequestBytes);
  const auto take = [&](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") != std::string_view::npos) handle_line(line, dispatcher, out);
  };
  bool stopped = false;
  while (!stopped) {
    stopped = !input_ready(in_fd, stop.woken_fd());
    if (!stopped && reader.read_from(in_fd, take) != LineReader::Read::lines) break;
  }
  if (!stopped && reader.rest().find_first_not_of(" \t\r") != std::string::npos) {
    handle_line(reader.rest(), dispatcher, out);
  }
  // Every job asked for is answered, stopped ones with "avbruten", before the process ends; then the
  // status says, as a Unix tool's does, which signal ended it.
  workers.wait_idle();
  return stop.taken() != 0 ? 128 + stop.taken() : 0;
}

}  // namespace klarvo
