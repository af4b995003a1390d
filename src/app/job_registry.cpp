/*
 * Tracks jobs as entries under one mutex, from reserve until the ticket is destroyed. Claim and
 * leave find an entry by its ticket's number, since several entries may share a job id. The cancel
 * methods only raise stop signals, and entries go when their tickets do. The mutex is not
 * recursive, so a method holding it must not call another that locks it.
 */
#include "app/job_registry.h"

#include <algorithm>
#include <filesystem>

#include "files/same_file.h"

namespace klarvo {

JobTicket::JobTicket(JobTicket&& other) noexcept
    : registry_(other.registry_), number_(other.number_), stop_(std::move(other.stop_)) {
  // Without this, the moved-from ticket's destructor would remove the entry the new ticket still
  // stands for.
  other.registry_ = nullptr;
}

JobTicket::~JobTicket() {
  if (registry_ != nullptr) registry_->leave(number_);
}

Result<Done, Text> JobTicket::claim(const std::string& output_path) {
  if (registry_ == nullptr) return Result<Done, Text>::failure(Text{"job.stopped"});
  return registry_->claim(number_, output_path);
}

JobTicket JobRegistry::reserve(const std::string& job_id) {
  std::lock_guard lock(mutex_);
  auto stop = std::make_shared<StopSignal>();
  if (closed_) stop->raise();
  const std::uint64_t number = next_number_++;
  entries_.push_back({number, job_id, std::string(), stop});
  return JobTicket(this, number, std::move(stop));
}

Result<JobTicket, Text> JobRegistry::enter(const std::string& job_id, const std::string& output_path) {
  JobTicket ticket = reserve(job_id);
  // On refusal the local ticket is destroyed on return, which removes the entry just reserved.
  if (Result<Done, Text> claimed = ticket.claim(output_path); !claimed) {
    return Result<JobTicket, Text>::failure(claimed.error());
  }
  return ticket;
}

Result<Done, Text> JobRegistry::claim(std::uint64_t number, const std::string& output_path) {
  std::lock_guard lock(mutex_);
  using R = Result<Done, Text>;
  const auto own = std::find_if(entries_.begin(), entries_.end(), [number](const Entry& e) { return e.number == number; });
  if (own == entries_.end() || own->stop->raised()) return R::failure(Text{"job.stopped"});
  if (!output_path.empty()) {
    for (const Entry& entry : entries_) {
      if (entry.number != number && !entry.output_path.empty() && is_same_file(entry.output_path, output_path)) {
        const std::string name = std::filesystem::path(output_path).filename().string();
        return R::failure(Text{"job.output_taken", {{"name", name}}});
      }
    }
  }
  // Stored under the same lock as the comparison, so when two jobs claim one file at once, the
  // second sees the first's path.
  own->output_path = output_path;
  return Done{};
}

bool JobRegistry::cancel(const std::string& job_id) {
  std::lock_guard lock(mutex_);
  bool found = false;
  for (const Entry& entry : entries_) {
    if (entry.job_id != job_id) continue;
    entry.stop->raise();
    found = true;
  }
  return found;
}

void JobRegistry::cancel_all() {
  std::lock_guard lock(mutex_);
  // Set under the lock reserve also takes: a job reserved earlier is reached by the loop below, a
  // later one sees closed_ and starts out stopped.
  closed_ = true;
  for (const Entry& entry : entries_) entry.stop->raise();
}

std::size_t JobRegistry::running() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void JobRegistry::leave(std::uint64_t number) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [number](const Entry& entry) { return entry.number == number; });
}

JobRegistry& running_jobs() {
  static JobRegistry registry;
  return registry;
}

}  // namespace klarvo
