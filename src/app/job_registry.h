#pragma once
// The jobs running now and those about to start, each with the signal that stops it and the file it
// writes. Two jobs never write the same file at once: the second is refused before it starts.
// Cancelling a job raises its signal; the job itself then ends its program and answers.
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

  // Names the file the job writes (empty: none known). Refused with "en annan körning skriver redan
  // till NAME" while another job writes the same file, and with "avbruten" once the job is stopped.
  Result<Done, Text> claim(const std::string& output_path);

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
  // A place for a job about to start, taken when its request is read: a cancel from then on stops
  // it, even one that arrives before any worker has started it. Once every job has been cancelled
  // for good, its stop is raised at once.
  JobTicket reserve(const std::string& job_id);

  // reserve, then claim `output_path` (empty: no file known yet).
  Result<JobTicket, Text> enter(const std::string& job_id, const std::string& output_path);

  // Raises the stop signal of every running job with this id; false when there is none.
  bool cancel(const std::string& job_id);

  // Stops every running job and refuses every later one: the process is ending.
  void cancel_all();

  std::size_t running() const;

 private:
  friend class JobTicket;
  Result<Done, Text> claim(std::uint64_t number, const std::string& output_path);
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
