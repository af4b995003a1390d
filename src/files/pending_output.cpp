#include "files/pending_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

#include "base/held_file.h"
#include "base/output_mode.h"
#include "files/path_parts.h"
#include "process/process.h"

namespace klarvo {

Result<PendingOutput> PendingOutput::create(const std::string& target) {
  const std::filesystem::path parent = std::filesystem::path(target).parent_path();
  const std::string folder = parent.empty() ? std::string(".") : parent.string();
  const std::optional<std::string> extension = file_extension(target);
  const std::string suffix = extension && !extension->empty() ? "." + *extension : std::string();
  remove_stale_held_files(folder);
  Result<HeldFile, int> held = create_held_file(folder, ".klarvo-", suffix);
  if (!held) return Result<PendingOutput>::failure(os_error_text(held.error()));
  return PendingOutput(target, std::move(held.value().path), held.value().fd);
}

PendingOutput::PendingOutput(PendingOutput&& other) noexcept
    : target_(std::move(other.target_)), path_(std::move(other.path_)), lock_(std::exchange(other.lock_, -1)) {
  other.path_.clear();
}

PendingOutput::~PendingOutput() { discard(); }

void PendingOutput::discard() {
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
  release_lock();
}

void PendingOutput::release_lock() {
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
}

Result<Done> PendingOutput::commit() {
  if (path_.empty()) return Result<Done>::failure(os_error_text(ENOENT));
  if (::chmod(path_.c_str(), output_mode(target_)) != 0 || ::rename(path_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    discard();
    return Result<Done>::failure(os_error_text(error));
  }
  path_.clear();
  release_lock();
  return Done{};
}

}  // namespace klarvo
