#include "bridge/json_lines.h"

#include <mutex>
#include <string>

#include "base/app_handle.h"
#include "base/descriptor_io.h"
#include "base/json_input.h"
#include "base/worker_pool.h"
#include "lib/dispatcher.h"
#include "lib/request_envelope.h"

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

}  // namespace

int serve_json_lines(int in_fd, int out_fd) {
  LineWriter out(out_fd);
  EventLines events(out);
  WorkerPool workers;
  const Dispatcher dispatcher(events, workers);

  LineReader reader(kMaxRequestBytes);
  const auto take = [&](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") != std::string_view::npos) handle_line(line, dispatcher, out);
  };
  while (reader.read_from(in_fd, take) == LineReader::Read::lines) {
  }
  if (reader.rest().find_first_not_of(" \t\r") != std::string::npos) handle_line(reader.rest(), dispatcher, out);
  workers.wait_idle();
  return 0;
}

}  // namespace klarvo
