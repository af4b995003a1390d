/*
 * Carries an output from a locked hidden file to its target. create reserves the file and hands
 * over two descriptors, one for the file and one for its folder; commit or discard ends both. An
 * empty path_ marks that end, so the destructor can call discard in every state.
 */
#include "files/pending_output.h"

#include <fcntl.h>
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
namespace {

// A bare name has an empty parent, which has to become "." to be opened as a folder.
std::string folder_of(const std::string& target) {
  const std::filesystem::path parent = std::filesystem::path(target).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

Result<PendingOutput> PendingOutput::create(const std::string& target) {
  const std::string folder = folder_of(target);
  const std::optional<std::string> extension = file_extension(target);
  const std::string suffix = extension && !extension->empty() ? "." + *extension : std::string();
  remove_stale_held_files(folder);
  Result<HeldFile, int> held = create_held_file(folder, ".klarvo-", suffix);
  if (!held) return Result<PendingOutput>::failure(os_error_text(held.error()));
  HeldFile& file = held.value();
  return PendingOutput(target, std::move(file.path), std::move(file.name), file.fd, file.folder_fd);
}

PendingOutput::PendingOutput(PendingOutput&& other) noexcept
    : target_(std::move(other.target_)),
      path_(std::move(other.path_)),
      name_(std::move(other.name_)),
      lock_(std::exchange(other.lock_, -1)),
      folder_(std::exchange(other.folder_, -1)) {
  // A moved-from string may keep its text, and discard goes by path_ being empty.
  other.path_.clear();
}

PendingOutput::~PendingOutput() { discard(); }

bool PendingOutput::folder_in_place() const { return folder_ >= 0 && folder_still_at(folder_, folder_of(target_)); }

void PendingOutput::discard() {
  // Unlinks relative to the held folder, so a folder renamed meanwhile is still the one cleaned.
  if (!path_.empty() && folder_ >= 0) ::unlinkat(folder_, name_.c_str(), 0);
  path_.clear();
  release();
}

void PendingOutput::release() {
  if (lock_ >= 0) ::close(lock_);
  if (folder_ >= 0) ::close(folder_);
  // Resetting to -1 keeps a second call from closing a number that has since been given to another
  // file.
  lock_ = -1;
  folder_ = -1;
}

Result<Done, Text> PendingOutput::commit() {
  using R = Result<Done, Text>;
  if (path_.empty()) return R::failure(os_error(ENOENT));
  if (!folder_in_place()) {
    discard();
    return R::failure(Text{"job.output_folder_moved"});
  }
  const std::string target_name = std::filesystem::path(target_).filename().string();
  // The mode is set before the rename, so the output never appears at the target without it.
  if (::fchmod(lock_, output_mode(target_)) != 0 ||
      ::renameat(folder_, name_.c_str(), folder_, target_name.c_str()) != 0) {
    // Saved first, because the calls in discard may overwrite errno.
    const int error = errno;
    discard();
    return R::failure(os_error(error));
  }
  path_.clear();
  release();
  return Done{};
}

}  // namespace klarvo
