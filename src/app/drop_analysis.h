#pragma once
// What a dropped path is: a video, a still image, a folder of PNG frames, or nothing klarvo
// converts; with the few numbers an item card shows at once.
#include <cstdint>
#include <optional>
#include <string>

#include "base/record.h"
#include "platform/platform.h"

namespace klarvo {

struct DropAnalysis {
  std::string path;                       // as received
  // "video", "image", "png_sequence", "unknown", or "missing" / "unreadable" for a path that is not
  // there or may not be read (every number then absent)
  std::string kind = "unknown";
  std::string label;                      // the name to show
  std::optional<std::uint64_t> png_count;  // frames of a PNG sequence
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<bool> has_audio;  // for a video, never absent
};

template <>
struct Record<DropAnalysis> {
  static constexpr std::string_view name = "DropAnalysis";
  static constexpr auto fields = std::tuple{
      field("path", &DropAnalysis::path),           field("kind", &DropAnalysis::kind),
      field("label", &DropAnalysis::label),         field("png_count", &DropAnalysis::png_count),
      field("width", &DropAnalysis::width),         field("height", &DropAnalysis::height),
      field("has_audio", &DropAnalysis::has_audio),
  };
};

// Classifies by extension alone once the path is known to be there and readable; only a folder is
// looked into. Never fails: what cannot be learned is absent, or the kind is "unknown".
DropAnalysis analyze_path_sync(const std::string& path, const Platform& platform = default_platform());

// The answer when the analysis itself ends abnormally.
DropAnalysis fallback_analysis();

}  // namespace klarvo
