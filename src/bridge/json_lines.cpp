#include "bridge/json_lines.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "base/app_handle.h"
#include "lib/dispatcher.h"
#include "base/json_input.h"
#include "base/worker_pool.h"

namespace klarvo {
namespace {

// Writes whole lines; lines from different threads never interleave.
class LineWriter {
 public:
  explicit LineWriter(int fd) : fd_(fd) {}

  void write_line(std::string line) {
    line.push_back('\n');
    std::lock_guard lock(mutex_);
    for (std::size_t done = 0; done < line.size();) {
      const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // the reader went away; nothing more can be told
      done += static_cast<std::size_t>(n);
    }
  }

 private:
  int fd_;
  std::mutex mutex_;
};

class EventLines : public AppHandle {
 public:
  explicit EventLines(LineWriter& out) : out_(out) {}
  void emit(std::string_view event, const json& payload) override {
    json line = json::object();
    line["event"] = std::string(event);
    line["payload"] = payload;
    out_.write_line(dump_json(line));
  }

 private:
  LineWriter& out_;
};

std::string answer_line(const json& id, const Answer& answer) {
  json line = json::object();
  line["id"] = id;
  if (answer.rejection) line["err"] = *answer.rejection;
  else line["ok"] = answer.value;
  return dump_json(line);
}

void handle_line(std::string_view text, const Dispatcher& dispatcher, LineWriter& out) {
  const auto reject = [&](const json& id, std::string why) { out.write_line(answer_line(id, Answer::reject(why))); };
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
  const std::string name = cmd->get<std::string>();

  static const json kNoArgs = json::object();
  const json* args = request.find("args");
  const bool no_args = args == nullptr || args->is_null();
  const JsonView args_view = no_args ? JsonView(kNoArgs) : request.member("args");
  const bool known = dispatcher.dispatch(name, args_view, [&out, id](Answer answer) {
    out.write_line(answer_line(id, answer));
  });
  if (!known) reject(id, unknown_command_text(name));
}

}  // namespace

int serve_json_lines(int in_fd, int out_fd) {
  LineWriter out(out_fd);
  EventLines events(out);
  WorkerPool workers;
  const Dispatcher dispatcher(events, workers);

  std::string pending;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(in_fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      std::string_view line = std::string_view(pending).substr(start, nl - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.find_first_not_of(" \t") != std::string_view::npos) handle_line(line, dispatcher, out);
    }
    pending.erase(0, start);
  }
  if (pending.find_first_not_of(" \t\r") != std::string::npos) handle_line(pending, dispatcher, out);
  workers.wait_idle();
  return 0;
}

}  // namespace klarvo
