#include "jobs/frame_run.h"

namespace klarvo {

std::vector<Frame> numbered_frames(const PngSeqInfo& sequence) {
  std::vector<Frame> frames;
  for (std::uint64_t number = sequence.start;; ++number) {
    std::string name = png_seq_frame_name(sequence, number);
    const std::filesystem::path path = sequence.dir / name;
    const std::optional<FileStamp> stamp = file_stamp(path);
    if (!stamp || file_kind(path) != FileKind::kRegular) break;
    frames.push_back({std::move(name), *stamp});
    if (number == UINT64_MAX) break;
  }
  return frames;
}

bool frame_unchanged(const PngSeqInfo& sequence, const Frame& frame) {
  return file_stamp(sequence.dir / frame.name) == frame.stamp;
}

}  // namespace klarvo
