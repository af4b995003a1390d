#pragma once
// A folder of numbered PNG frames (frame_0001.png, frame_0002.png, ...), found from its listing alone.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace klarvo {

struct PngSeqInfo {
  std::filesystem::path dir;  // the folder, as given
  std::string prefix;         // the first frame's name before its trailing digits; may be empty
  std::size_t digits = 0;     // bytes in the first frame's trailing digit run
  std::uint64_t start = 0;    // the value of that run
  std::size_t count = 0;      // regular PNG files in the folder whose names begin with `prefix`; at least 2
  // ".png" or ".PNG", as the first frame spells it: the names ffmpeg opens must match exactly on
  // a file system that tells letter case apart.
  std::string extension = ".png";
};

// The sequence in `dir`, or nothing when the folder is not one (or cannot be listed). Only regular
// files (links followed) are frames. Only the group of the first PNG name in byte order is
// considered; gaps and odd names within it count.
std::optional<PngSeqInfo> detect_png_sequence(const std::filesystem::path& dir);

// Frame `number`'s file name: prefix, the number zero-padded to `digits`, extension.
std::string png_seq_frame_name(const PngSeqInfo& info, std::uint64_t number);

// The first frame's file name.
std::string png_seq_first_frame_name(const PngSeqInfo& info);
std::filesystem::path png_seq_first_frame_path(const PngSeqInfo& info);

}  // namespace klarvo
