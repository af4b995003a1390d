/*
 * Drives a planned batch through the engine: the calling thread walks the items in order, settles
 * refused and skipped ones at once, and starts the others while fewer than `jobs` are running.
 * Answers come through a callback that turns each result into an Outcome, counts it, reports it
 * and frees its slot. One mutex guards the tally and the running count, and one condition variable
 * wakes the loop for a freed slot or an interrupt.
 */
#include "cli/batch_run.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "cli/cli_text.h"

namespace klarvo::cli {
namespace {

using Clock = std::chrono::steady_clock;

std::mutex batch_mutex;
std::condition_variable batch_changed;

Outcome refused(const PlannedItem& item) {
  return {Outcome::Kind::kFailed, render(message_language(), *item.refusal), std::nullopt, nullptr, 0,
          to_json(*item.refusal)};
}

Outcome skipped(const PlannedItem& item) {
  const Text text = item.held_back ? *item.held_back : cli_text("batch.already_exists_at", {{"output", item.output}});
  return {Outcome::Kind::kSkipped, render(message_language(), text), std::nullopt, nullptr, 0, to_json(text)};
}

// Only an interrupt stops a job here, so a job that failed after one was stopped by it, whatever
// language its message is in.
Outcome from_result(const json& result, double seconds, bool interrupted) {
  // A result without "ok" counts as not done, and a job that succeeded stays kDone even if an
  // interrupt came meanwhile.
  Outcome outcome;
  outcome.message = result.value("message", "");
  const bool stopped = interrupted;
  outcome.kind = result.value("ok", false) ? Outcome::Kind::kDone : stopped ? Outcome::Kind::kCancelled : Outcome::Kind::kFailed;
  if (const auto detail = result.find("detail"); detail != result.end() && detail->is_string()) {
    outcome.detail = detail->get<std::string>();
  }
  outcome.result = result;
  outcome.seconds = seconds;
  return outcome;
}

}  // namespace

// The flag must be set before this is called. Taking the mutex keeps the notice from falling
// between the loop's test of the flag and its sleep, where it would be lost.
void wake_batch() {
  std::lock_guard lock(batch_mutex);
  batch_changed.notify_all();
}

Tally run_batch(Engine& engine, const std::vector<PlannedItem>& items, unsigned jobs, BatchReport& report,
                BatchControl& control) {
  Tally tally;
  tally.total = items.size();
  std::map<std::string, const PlannedItem*> by_job_id;
  for (const PlannedItem& item : items) by_job_id[item.path] = &item;
  engine.listen([&](std::string_view event, const json& payload) {
    if (event != "klarvo:progress" || !payload.is_object()) return;
    const auto found = by_job_id.find(payload.value("job_id", ""));
    if (found != by_job_id.end()) report.progress(*found->second, payload);
  });

  std::unique_lock lock(batch_mutex);
  std::size_t running = 0;
  for (const PlannedItem& item : items) {
    // `jobs` must be at least 1; with 0 this wait would end only on an interrupt.
    batch_changed.wait(lock, [&] { return running < jobs || control.interrupted.load(); });
    if (control.interrupted.load()) break;
    if (item.refusal || item.already_done || item.held_back) {
      const Outcome outcome = item.refusal ? refused(item) : skipped(item);
      count(tally, outcome);
      report.finished(item, outcome);
      continue;
    }
    ++running;
    report.started(item);
    const Clock::time_point began = Clock::now();
    lock.unlock();  // a call refused at once answers on this thread
    engine.start("run_job", {{"req", item.request}}, [&, began](Answer answer) {
      const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
      const Outcome outcome = answer.rejection ? Outcome{Outcome::Kind::kFailed, *answer.rejection, std::nullopt, nullptr, seconds}
                                               : from_result(answer.value, seconds, control.interrupted.load());
      std::lock_guard answered(batch_mutex);
      count(tally, outcome);
      report.finished(item, outcome);
      --running;
      batch_changed.notify_all();
    });
    lock.lock();
  }
  // The callbacks use locals of this function by reference, so it must not return before the last
  // job has answered.
  batch_changed.wait(lock, [&] { return running == 0; });
  lock.unlock();
  engine.wait_idle();
  engine.listen(nullptr);
  // With 12 items, 3 done, 1 failed, 2 skipped and 1 cancelled, the sum below adds the 5 never
  // started and gives 6 cancelled.
  tally.interrupted = control.interrupted.load();
  // What an interrupt kept from starting counts as stopped, as in the window.
  tally.cancelled += tally.total - tally.done - tally.failed - tally.cancelled - tally.skipped;
  report.ended(tally);
  return tally;
}

}  // namespace klarvo::cli
