#include "jobs/frame_run.h"

#include "base/utf8.h"

namespace klarvo {
namespace {

// "a.png, b.png", and "…" after them when there are more than the names.
std::string listed_names(const std::vector<std::string>& names, std::uint64_t count) {
  std::string listed;
  for (const std::string& name : names) listed += (listed.empty() ? "" : ", ") + decode_utf8_lossy(name);
  if (count > names.size()) listed += ", …";
  return listed;
}

Text missing_frames_text(const FrameNumbering& numbering) {
  if (numbering.missing_count == 1 && !numbering.missing.empty()) {
    return Text{"job.frame_missing", {{"name", decode_utf8_lossy(numbering.missing.front())}}};
  }
  return Text{"job.frames_missing",
              {{"count", numbering.missing_count}, {"names", listed_names(numbering.missing, numbering.missing_count)}}};
}

}  // namespace

Result<std::vector<Frame>, Text> frame_run(const PngSeqInfo& sequence) {
  using R = Result<std::vector<Frame>, Text>;
  const std::optional<std::vector<PngEntry>> entries = list_png_entries(sequence.dir);
  if (!entries) return R::failure(Text{"job.no_png_sequence"});
  FrameNumbering numbering = frame_numbering_in(sequence, *entries);
  std::vector<Frame> frames;
  for (std::string& name : numbering.frames) {
    // One that went between the listing and now is as missing as one that never was.
    const std::optional<FileStamp> stamp = file_stamp(sequence.dir / name);
    if (stamp && file_kind(sequence.dir / name) == FileKind::kRegular) {
      frames.push_back({std::move(name), *stamp});
    } else {
      ++numbering.missing_count;
      if (numbering.missing.size() < kNamesListed) numbering.missing.push_back(name);
    }
  }
  if (numbering.missing_count > 0) return R::failure(missing_frames_text(numbering));
  // The card counted it as a frame: a video without it would be short of what the card said.
  if (numbering.outside_count > 0) {
    return R::failure(Text{"job.frames_outside", {{"names", listed_names(numbering.outside, numbering.outside_count)}}});
  }
  if (frames.empty()) return R::failure(Text{"job.no_png_sequence"});
  return frames;
}

bool frame_unchanged(const PngSeqInfo& sequence, const Frame& frame) {
  return file_stamp(sequence.dir / frame.name) == frame.stamp;
}

}  // namespace klarvo
