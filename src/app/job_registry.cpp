#include "app/job_registry.h"

#include <algorithm>
#include <filesystem>

#include "files/same_file.h"

namespace klarvo {

JobTicket::JobTicket(JobTicket&& other) noexcept
    : registry_(other.registry_), number_(other.number_), stop_(std::move(other.stop_)) {
  other.registry_ = nullptr;
}

JobTicket::~JobTicket() {
  if (registry_ != nullptr) registry_->leave(number_);
}

Result<JobTicket, Text> JobRegistry::enter(const std::string& job_id, const std::string& output_path) {
  std::lock_guard lock(mutex_);
  using R = Result<JobTicket, Text>;
  if (closed_) return R::failure(Text{"job.stopped"});
  if (!output_path.empty()) {
    for (const Entry& entry : entries_) {
      if (!entry.output_path.empty() && is_same_file(entry.output_path, output_path)) {
        const std::string name = std::filesystem::path(output_path).filename().string();
        return R::failure(Text{"job.output_taken", {{"name", name}}});
      }
    }
  }
  auto stop = std::make_shared<StopSignal>();
  const std::uint64_t number = next_number_++;
  entries_.push_back({number, job_id, output_path, stop});
  return JobTicket(this, number, std::move(stop));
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
