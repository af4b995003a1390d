#include "app/drop_analysis.h"

#include "base/utf8.h"
#include "files/path_access.h"
#include "files/path_parts.h"
#include "media/image_probe.h"
#include "media/media_kinds.h"
#include "media/media_streams.h"
#include "media/png_sequence.h"
#include "platform/system_calls.h"
#include "process/probe_run.h"

namespace klarvo {

DropAnalysis analyze_path_sync(const std::string& path, const Platform& platform) {
  DropAnalysis analysis;
  analysis.path = path;
  analysis.label = decode_utf8_lossy(file_name(path).value_or(path));
  // Told as such at once, so that no card offers to convert what is not there to be read.
  switch (path_access(path)) {
    case PathAccess::kMissing: analysis.kind = "missing"; return analysis;
    case PathAccess::kUnreadable: analysis.kind = "unreadable"; return analysis;
    case PathAccess::kReadable: break;
  }

  const FileKind kind = file_kind(path);
  if (kind == FileKind::kFolder) {
    if (std::optional<PngSeqInfo> sequence = detect_png_sequence(path)) {
      analysis.kind = "png_sequence";
      analysis.png_count = sequence->count;
    }
    return analysis;
  }
  // A pipe or device is nothing klarvo converts, whatever its name says.
  if (kind == FileKind::kSpecial) return analysis;

  const std::string extension = decode_utf8_lossy(file_extension(path).value_or(""));
  if (is_video_extension(extension)) {
    analysis.kind = "video";
    analysis.has_audio = false;
    // One run answers both, and is kept for the job that follows the drop.
    if (const auto probed = probe_source_streams(path, probe_run_options(), platform)) {
      const MediaStreams& streams = probed.value();
      if (streams.width && streams.height) {
        analysis.width = streams.width;
        analysis.height = streams.height;
      }
      analysis.has_audio = streams.audio;
    }
  } else if (is_still_image_extension(extension)) {
    analysis.kind = "image";
    const ImageInfo info = probe_image_info(path, platform);
    analysis.width = info.width;
    analysis.height = info.height;
  }
  return analysis;
}

DropAnalysis fallback_analysis() { return DropAnalysis{}; }

}  // namespace klarvo
