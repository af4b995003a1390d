#pragma once
// The jobs running now, each with the signal that stops it and the file it writes. Two jobs never
// write the same file at once: the second is refused before it starts. Cancelling a job raises
// its signal; the job itself then ends its program and answers.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/result.h"
#include "process/process.h"
#include "texts/text.h"

namespace klarvo {

class JobRegistry;

// A job's place in the registry, given back when the ticket ends.
class JobTicket {
 public:
  JobTicket(JobTicket&& other) noexcept;
  JobTicket& operator=(JobTicket&&) = delete;
  JobTicket(const JobTicket&) = delete;
  JobTicket& operator=(const JobTicket&) = delete;
  ~JobTicket();

  const std::shared_ptr<const StopSignal>& stop() const { return stop_; }

 private:
  friend class JobRegistry;
  JobTicket(JobRegistry* registry, std::uint64_t number, std::shared_ptr<const StopSignal> stop)
      : registry_(registry), number_(number), stop_(std::move(stop)) {}

  JobRegistry* registry_;  // null once moved from
  std::uint64_t number_;
  std::shared_ptr<const StopSignal> stop_;
};

class JobRegistry {
 public:
  // Enters a job that writes `output_path` (empty: no file known yet). Refused with
  // "en annan körning skriver redan till NAME" while another entered job writes the same file, and
  // with "avbruten" once every job has been cancelled for good.
  Result<JobTicket, Text> enter(const std::string& job_id, const std::string& output_path);

  // Raises the stop signal of every running job with this id; false when there is none.
  bool cancel(const std::string& job_id);

  // Stops every running job and refuses every later one: the process is ending.
  void cancel_all();

  std::size_t running() const;

 private:
  friend class JobTicket;
  void leave(std::uint64_t number);

  struct Entry {
    std::uint64_t number;
    std::string job_id;
    std::string output_path;
    std::shared_ptr<StopSignal> stop;
  };

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::uint64_t next_number_ = 1;
  bool closed_ = false;
};

// The process's one registry, which `run_job`, `cancel_job` and the front ends share.
JobRegistry& running_jobs();

}  // namespace klarvo
