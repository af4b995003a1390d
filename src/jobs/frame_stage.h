#pragma once
// A sequence's frames as ffmpeg reads them: links named 1.png, 2.png, ... in a private folder, one
// for each frame of the run. ffmpeg then sees no name the user chose, so none can read as one of its
// protocols ("http:", "tcp:") or stop it ("shot:0001.png"), and it can read no file but these:
// not a frame that arrives during the encode, nor a pipe that would keep it waiting. The folder is
// held as a pending output is (base/held_file.h): one left by a klarvo killed outright is removed by
// the next sequence job.
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "jobs/frame_run.h"
#include "media/png_sequence.h"

namespace klarvo {

class FrameStage {
 public:
  static Result<FrameStage> create(const PngSeqInfo& sequence, const std::vector<Frame>& frames);

  FrameStage(FrameStage&& other) noexcept;
  FrameStage& operator=(FrameStage&&) = delete;
  FrameStage(const FrameStage&) = delete;
  FrameStage& operator=(const FrameStage&) = delete;
  ~FrameStage();  // removes the links and their folder, and lets go of it

  // ffmpeg's image2 input for the links, numbered from 1, as a "file:" name.
  std::string input_pattern() const;

 private:
  FrameStage(std::filesystem::path folder, int lock) : folder_(std::move(folder)), lock_(lock) {}

  std::filesystem::path folder_;  // empty once moved from
  int lock_;                      // the folder, open and locked; -1 once moved from
};

}  // namespace klarvo
