// Any folder listing, one name a line ("~" first for an entry that is no regular file), read as a
// sequence: the split of the first name's trailing digits, and the run, its holes and the names
// outside it. Never a crash, never a walk over every number between two far-apart frames, and the
// run accounts for every PNG the card counts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "media/png_sequence.h"

namespace {

// The listing a folder could give: names unique, none empty, none with "/", neither "." nor "..".
std::vector<klarvo::PngEntry> listing(std::string_view text) {
  std::vector<klarvo::PngEntry> entries;
  std::set<std::string> seen;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const bool regular = !line.starts_with('~');
    if (!regular) line.remove_prefix(1);
    const std::string name(line);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos || !seen.insert(name).second) {
      continue;
    }
    entries.push_back({name, regular});
  }
  return entries;
}

void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<klarvo::PngEntry> entries = listing(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::optional<klarvo::PngSeqInfo> info = klarvo::png_sequence_in("/seq", entries);
  if (!info) return 0;
  require(info->count >= 2 && info->digits >= 1);
  const klarvo::FrameNumbering run = klarvo::frame_numbering_in(*info, entries);
  require(run.missing.size() <= klarvo::kNamesListed && run.missing_count >= run.missing.size());
  require(run.outside.size() <= klarvo::kNamesListed && run.outside_count >= run.outside.size());
  require(run.frames.size() + run.outside_count == info->count);
  if (!run.frames.empty() && run.missing_count == 0 && run.outside_count == 0) {
    require(run.frames.front() == klarvo::png_seq_first_frame_name(*info));
  }
  for (const std::string& frame : run.frames) require(frame.starts_with(info->prefix) && frame.ends_with(info->extension));
  return 0;
}
