// The batch on a terminal: finished items scroll above, one line each; below them a line per
// running job and the summary, redrawn in place a few times a second. Each frame is one write, so
// the terminal never shows half of one.
#include <sys/ioctl.h>

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include "base/descriptor_io.h"
#include "cli/line_text.h"
#include "cli/reports.h"

namespace klarvo::cli {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kFrameInterval = std::chrono::milliseconds(200);

std::size_t terminal_width(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

struct RunningJob {
  const PlannedItem* item;
  Clock::time_point began;
  JobProgress progress;
};

class TerminalReport : public BatchReport {
 public:
  TerminalReport(int fd, std::size_t total) : fd_(fd) {
    tally_.total = total;
    write_all(fd_, "\x1b[?25l");  // no cursor jumping about while the lines are redrawn
    ticker_ = std::thread([this] { tick(); });
  }
  ~TerminalReport() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    woken_.notify_all();
    ticker_.join();
  }

  void started(const PlannedItem& item) override {
    std::lock_guard lock(mutex_);
    running_.push_back({&item, Clock::now(), {}});
  }

  void progress(const PlannedItem& item, const json& payload) override {
    std::lock_guard lock(mutex_);
    for (RunningJob& job : running_) {
      if (job.item != &item) continue;
      job.progress.frame = payload.value("frame", std::uint64_t{0});
      const json& total = payload.contains("total") ? payload["total"] : json(nullptr);
      job.progress.total = total.is_number_unsigned() ? total.get<std::uint64_t>() : 0;
    }
  }

  void finished(const PlannedItem& item, const Outcome& outcome) override {
    std::lock_guard lock(mutex_);
    running_.remove_if([&](const RunningJob& job) { return job.item == &item; });
    if (!item.unreachable) scrolled_ += finished_line(item, outcome, false) + "\n";  // told before the batch
    count(tally_, outcome);
    draw();
  }

  void ended(const Tally& tally) override {
    std::lock_guard lock(mutex_);
    tally_ = tally;
    running_.clear();
    draw();
    write_all(fd_, "\n\x1b[?25h");
    stopping_ = true;
    woken_.notify_all();
  }

  void resized() override {
    std::lock_guard lock(mutex_);
    if (!stopping_) draw();
  }

 private:
  void tick() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      draw();
      woken_.wait_for(lock, kFrameInterval, [this] { return stopping_; });
    }
  }

  // Back to the first line drawn last time, the newly finished lines, then the live lines over the
  // old ones, each cleared first and cut to the width so that none wraps.
  void draw() {
    const std::size_t width = terminal_width(fd_) - 1;
    std::string frame = "\r";
    if (drawn_lines_ > 1) frame += "\x1b[" + std::to_string(drawn_lines_ - 1) + "A";
    if (!scrolled_.empty()) {
      frame += "\x1b[J" + scrolled_;
      scrolled_.clear();
    }
    const Clock::time_point now = Clock::now();
    for (RunningJob& job : running_) {
      job.progress.elapsed = std::chrono::duration<double>(now - job.began).count();
      const std::string name = shown_name(job.item->label.empty() ? job.item->path : job.item->label);
      frame += "\x1b[2K" + progress_line(name, job.progress, width) + "\n";
    }
    frame += "\x1b[2K" + fit(summary_text(tally_), width) + "\x1b[J";
    drawn_lines_ = running_.size() + 1;
    write_all(fd_, frame);
  }

  int fd_;
  std::mutex mutex_;
  std::condition_variable woken_;
  std::list<RunningJob> running_;
  std::string scrolled_;
  Tally tally_;
  std::size_t drawn_lines_ = 0;
  bool stopping_ = false;
  std::thread ticker_;
};

}  // namespace

std::unique_ptr<BatchReport> terminal_report(int fd, std::size_t total) {
  return std::make_unique<TerminalReport>(fd, total);
}

}  // namespace klarvo::cli
