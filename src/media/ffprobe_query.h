#pragma once
// ffprobe asked for one value of a file: one entry of its format or of one stream, printed bare.
// The exit status is not asked: ffprobe prints what it could read, and what it could not read is
// missing from its output.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace klarvo {

struct FfprobeQuery {
  std::string entry;          // for -show_entries: "stream=nb_frames", "format=duration"
  std::string stream{};       // for -select_streams: "v:0", "a:0"; empty to select none
  bool count_frames = false;  // decode the stream to count its frames (slow)
};

// ffprobe's standard output as UTF-8 text; nothing when ffprobe could not be run or outlived the probe
// time limit (a query that counts frames has none), or when the path names a folder, pipe or device.
std::optional<std::string> ffprobe_value(const std::string& path, const FfprobeQuery& query,
                                         const Platform& platform = default_platform());

// The value as an unsigned number, blanks around it allowed; nothing for any other output.
std::optional<std::uint64_t> ffprobe_unsigned(const std::string& path, const FfprobeQuery& query,
                                              const Platform& platform = default_platform());

}  // namespace klarvo
