#pragma once
// A folder of numbered PNG frames (frame_0001.png, frame_0002.png, ...), found from its listing alone.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

// A name in a folder's listing that ends in ".png" in any case, as the folder spells it, and whether
// it is a regular file once links are followed: a pipe, device, socket or folder so named is none.
struct PngEntry {
  std::string name;
  bool regular = false;
};

// The folder's entries named like PNG files; nothing when it cannot be listed.
std::optional<std::vector<PngEntry>> list_png_entries(const std::filesystem::path& dir);

// The sequence in `dir`, or nothing when the folder is not one (or cannot be listed). Only regular
// files (links followed) are frames. Only the group of the first PNG name in byte order is
// considered; gaps and odd names within it count.
std::optional<PngSeqInfo> detect_png_sequence(const std::filesystem::path& dir);

// The same, from the folder's listing alone.
std::optional<PngSeqInfo> png_sequence_in(const std::filesystem::path& dir, const std::vector<PngEntry>& entries);

// The numbered frames of a sequence as its listing holds them: each name that is a frame's name
// (png_seq_frame_name of some number from `start` on) in the order of its number. The run goes on to
// the highest such name, whatever it is; a number up to there without a regular file is missing.
// A regular PNG that `count` takes in (its name begins with `prefix`) but that is no frame of the
// run lies outside it: frame_final.png, or frame_9.png beside frame_10.png.
struct FrameNumbering {
  std::vector<std::string> frames;   // the regular files, from the first frame on
  std::vector<std::string> missing;  // the first few names missing inside the run, in order
  std::uint64_t missing_count = 0;   // every number missing inside the run
  std::vector<std::string> outside;  // the first few names outside the run, in byte order
  std::uint64_t outside_count = 0;
};
inline constexpr std::size_t kNamesListed = 5;  // of the missing names, and of those outside
FrameNumbering frame_numbering_in(const PngSeqInfo& info, const std::vector<PngEntry>& entries);

// Frame `number`'s file name: prefix, the number zero-padded to `digits`, extension.
std::string png_seq_frame_name(const PngSeqInfo& info, std::uint64_t number);

// The first frame's file name.
std::string png_seq_first_frame_name(const PngSeqInfo& info);
std::filesystem::path png_seq_first_frame_path(const PngSeqInfo& info);

}  // namespace klarvo
