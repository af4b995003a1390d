#pragma once
// An output written under a hidden name beside its target and renamed onto the target only once it
// is whole and checked. Until then a file already at the target stays as it was; a job that fails,
// is stopped, or is abandoned leaves nothing behind. The hidden file is locked while it lives (see
// base/held_file.h), so one left by a klarvo killed outright is removed by the next one made in
// its folder. Whatever writes it must write it in place, keeping the file and with it the lock.
#include <string>

#include "base/result.h"

namespace klarvo {

class PendingOutput {
 public:
  // Reserves ".klarvo-XXXXXX.EXT" in the target's folder; the extension is kept so that a tool that
  // chooses its format by the name (ffmpeg's muxers) chooses as it would for the target. Removes
  // the stale hidden files in that folder first.
  static Result<PendingOutput> create(const std::string& target);

  PendingOutput(PendingOutput&& other) noexcept;
  PendingOutput& operator=(PendingOutput&&) = delete;
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;
  ~PendingOutput();  // removes the hidden file unless it was committed

  const std::string& path() const { return path_; }
  const std::string& target() const { return target_; }
  // The hidden file, open for reading and writing until committed or discarded; -1 after.
  int descriptor() const { return lock_; }

  // Gives the file the mode the target has (or a new file would have) and renames it onto the target.
  Result<Done> commit();

  // Removes the hidden file now.
  void discard();

 private:
  PendingOutput(std::string target, std::string path, int lock)
      : target_(std::move(target)), path_(std::move(path)), lock_(lock) {}
  void release_lock();

  std::string target_;
  std::string path_;  // empty once committed or discarded
  int lock_;          // the descriptor that holds the lock, until committed or discarded
};

}  // namespace klarvo
