#pragma once
// The lines a batch shows, as text that fits a terminal's width. Widths count characters, not
// bytes: every character klarvo writes here takes one column.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/batch_report.h"

namespace klarvo::cli {

std::size_t columns(std::string_view utf8);

// A name (a path given, a file name) as a line shows it: control characters as escapes ("\n", "\e",
// "\x01", "\u009b") and bytes that are no UTF-8 as "\xff", so that no name can end a line, move the
// cursor or forge a line of its own.
std::string shown_name(std::string_view name);

// `text` cut to `width` columns, the cut shown by "…".
std::string fit(std::string_view text, std::size_t width);

struct JobProgress {
  std::uint64_t frame = 0;
  std::uint64_t total = 0;  // 0: not known
  double elapsed = 0;
};

// "clip.mov  [████░░░░░░]  42%  120/300  0:12  ~0:17 kvar", at most `width` columns.
std::string progress_line(std::string_view name, const JobProgress& progress, std::size_t width);

// One finished item: "✓ clip.mov → clip_h264_crf20.mp4  0:12", "✗ a.mov: message",
// "– a.mov: fanns redan". Full paths where a program reads the lines, names on a terminal.
std::string finished_line(const PlannedItem& item, const Outcome& outcome, bool full_paths);

// A failure's detail as the tool gave it, on one line.
std::string one_line(std::string_view text);

}  // namespace klarvo::cli
