/*
 * Asks ffprobe for one entry of a media file and returns the answer as text or as an unsigned
 * number. The numeric query trims and parses what the text query returns, so a run that could not
 * be made and an answer that is no number both end as nothing.
 */
#include "runner/ffprobe_query.h"

#include <vector>

#include "base/numbers.h"
#include "base/utf8.h"
#include "runner/find_tool.h"
#include "runner/process.h"

namespace klarvo {

std::optional<std::string> ffprobe_value(const std::string& path, const FfprobeQuery& query, const Platform& platform) {
  std::vector<std::string> argv = {tool_command("ffprobe", platform), "-v", "error"};
  if (query.count_frames) argv.push_back("-count_frames");
  if (!query.stream.empty()) argv.insert(argv.end(), {"-select_streams", query.stream});
  // These format options leave the bare value, 250 rather than nb_read_frames=250 between section
  // lines, which is the form the number parser needs.
  argv.insert(argv.end(), {"-show_entries", query.entry, "-of", "default=nokey=1:noprint_wrappers=1", path});
  const auto run = run_capture(argv);
  if (!run) return std::nullopt;
  return decode_utf8_lossy(run.value().out);
}

std::optional<std::uint64_t> ffprobe_unsigned(const std::string& path, const FfprobeQuery& query,
                                              const Platform& platform) {
  const std::optional<std::string> value = ffprobe_value(path, query, platform);
  if (!value) return std::nullopt;
  return parse_unsigned(trim_ascii(*value));
}

}  // namespace klarvo
