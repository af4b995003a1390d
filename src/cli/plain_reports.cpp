// The reports without a screen: one line per finished item, in the order they finish.
#include <mutex>

#include "app/request_envelope.h"
#include "base/descriptor_io.h"
#include "cli/cli_text.h"
#include "cli/line_text.h"
#include "cli/reports.h"

namespace klarvo::cli {
namespace {

class LineReport : public BatchReport {
 public:
  explicit LineReport(int fd) : fd_(fd) {}

 protected:
  void write_line(const std::string& line) {
    std::lock_guard lock(mutex_);
    write_all(fd_, line + "\n");
  }

 private:
  int fd_;
  std::mutex mutex_;
};

class PlainReport : public LineReport {
 public:
  using LineReport::LineReport;
  void started(const PlannedItem&) override {}
  void progress(const PlannedItem&, const json&) override {}
  // A path that is not there was told on standard error before the batch began.
  void finished(const PlannedItem& item, const Outcome& outcome) override {
    if (!item.unreachable) write_line(finished_line(item, outcome, true));
  }
  void ended(const Tally& tally) override { write_line(summary_text(tally)); }
};

// An item that never ran is told in a JobResult's shape, so that a reader needs one kind of line.
json result_of(const PlannedItem& item, const Outcome& outcome) {
  if (!outcome.result.is_null()) return outcome.result;
  // Skipped for an output that is there whole is as good as done; one held back is not.
  const bool skipped = outcome.kind == Outcome::Kind::kSkipped;
  const bool done = skipped && item.already_done;
  const Text text = done ? cli_text("batch.already_exists") : Text{};
  json result = {{"job_id", item.path},
                 {"ok", done},
                 {"message", done ? render(message_language(), text) : outcome.message},
                 {"output_path", done ? json(item.output) : json(nullptr)},
                 {"text", done ? to_json(text) : outcome.text}};
  if (skipped) result["skipped"] = true;
  return result;
}

class JsonLinesReport : public LineReport {
 public:
  using LineReport::LineReport;
  void started(const PlannedItem&) override {}
  void progress(const PlannedItem&, const json& payload) override {
    write_line(dump_json(event_message("klarvo:progress", payload)));
  }
  void finished(const PlannedItem& item, const Outcome& outcome) override { write_line(dump_json(result_of(item, outcome))); }
  void ended(const Tally&) override {}
};

}  // namespace

std::unique_ptr<BatchReport> plain_report(int fd) { return std::make_unique<PlainReport>(fd); }
std::unique_ptr<BatchReport> json_lines_report(int fd) { return std::make_unique<JsonLinesReport>(fd); }

}  // namespace klarvo::cli
