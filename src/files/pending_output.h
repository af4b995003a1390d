#pragma once
// An output written under a hidden name beside its target and renamed onto the target only once it
// is whole and checked. Until then a file already at the target stays as it was; a job that fails,
// is stopped, or is abandoned leaves nothing behind. The hidden file is locked while it lives (see
// base/held_file.h), so one left by a klarvo killed outright is removed by the next one made in
// its folder. Whatever writes it must write it in place, keeping the file and with it the lock.
//
// The target's folder is held open from the start: the hidden file is removed from that folder
// even when it was renamed meanwhile, and the output is never renamed into any other folder.
#include <string>

#include "base/result.h"
#include "texts/text.h"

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

  // Whether the target's folder is still where its path leads: not once it was renamed or swapped
  // for a link while the job ran. The hidden file's path then leads nowhere, or elsewhere.
  bool folder_in_place() const;

  // Gives the file the mode the target has (or a new file would have) and renames it onto the
  // target. Refused, and the file removed, with "utfilens mapp flyttades under körningen" when the
  // folder is no longer in place; else with the system's error.
  Result<Done, Text> commit();

  // Removes the hidden file now.
  void discard();

 private:
  PendingOutput(std::string target, std::string path, std::string name, int lock, int folder)
      : target_(std::move(target)), path_(std::move(path)), name_(std::move(name)), lock_(lock), folder_(folder) {}
  void release();

  std::string target_;
  std::string path_;  // empty once committed or discarded
  std::string name_;  // the hidden file's name in the folder
  int lock_;          // the descriptor that holds the lock, until committed or discarded
  int folder_;        // the target's folder, open, until committed or discarded
};

}  // namespace klarvo
