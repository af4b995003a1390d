/*
 * Keeps an output under a temporary name beside its target until a rename puts it in place. While
 * path_ is set the object owns that file and deletes it when destroyed; commit, discard and being
 * moved from all clear it. create makes an empty file, the caller fills it, and commit comes last.
 */
#include "runner/pending_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "base/output_mode.h"
#include "runner/path_parts.h"
#include "runner/process.h"

namespace klarvo {

Result<PendingOutput> PendingOutput::create(const std::string& target) {
  const std::filesystem::path parent = std::filesystem::path(target).parent_path();
  // The temporary file shares the target's folder because rename cannot cross file systems.
  const std::string folder = parent.empty() ? std::string(".") : parent.string();
  const std::optional<std::string> extension = file_extension(target);
  const std::string suffix = extension && !extension->empty() ? "." + *extension : std::string();
  // Keeps the extension for tools that choose a format by file name: /v/film.mov gives
  // /v/.klarvo-XXXXXX.mov. mkostemps replaces the six X and needs the suffix length to find them.
  std::string name = folder + "/.klarvo-XXXXXX" + suffix;
  const int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) return Result<PendingOutput>::failure(os_error_text(errno));
  ::close(fd);
  return PendingOutput(target, name);
}

PendingOutput::PendingOutput(PendingOutput&& other) noexcept
    : target_(std::move(other.target_)), path_(std::move(other.path_)) {
  // A moved-from string need not be empty; left set, it would make the old object's destructor
  // delete the new owner's file.
  other.path_.clear();
}

PendingOutput::~PendingOutput() { discard(); }

void PendingOutput::discard() {
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

Result<Done> PendingOutput::commit() {
  if (path_.empty()) return Result<Done>::failure(os_error_text(ENOENT));
  // The mode is set before the rename, so the target never appears with the owner-only permissions
  // mkostemps gives.
  if (::chmod(path_.c_str(), output_mode(target_)) != 0 || ::rename(path_.c_str(), target_.c_str()) != 0) {
    // Saved first, because the unlink in discard may change errno.
    const int error = errno;
    discard();
    return Result<Done>::failure(os_error_text(error));
  }
  path_.clear();
  return Done{};
}

}  // namespace klarvo
