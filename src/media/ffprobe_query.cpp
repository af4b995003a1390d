/*
 * Runs ffprobe for a single entry and returns what it prints, as text or as an unsigned number.
 * The numeric form is built on the text form, so a run that gives no text gives no number either.
 */
#include "media/ffprobe_query.h"

#include <vector>

#include "base/numbers.h"
#include "base/utf8.h"
#include "platform/system_calls.h"
#include "process/find_tool.h"
#include "process/probe_run.h"

namespace klarvo {

std::optional<std::string> ffprobe_value(const std::string& path, const FfprobeQuery& query, const Platform& platform) {
  if (!may_read_as_file(path)) return std::nullopt;
  std::vector<std::string> argv = {tool_command("ffprobe", platform), "-v", "error"};
  if (query.count_frames) argv.push_back("-count_frames");
  if (!query.stream.empty()) argv.insert(argv.end(), {"-select_streams", query.stream});
  // These two writer options drop the key and the section lines, so a count comes out as "250" and
  // not as "nb_frames=250", which would not parse as a number.
  argv.insert(argv.end(), {"-show_entries", query.entry, "-of", "default=nokey=1:noprint_wrappers=1", path});
  // Counting decodes the whole stream, which takes as long as the video is long.
  const auto run = run_capture(argv, query.count_frames ? RunOptions{} : probe_run_options());
  if (!run || run.value().status.timed_out) return std::nullopt;
  return decode_utf8_lossy(run.value().out);
}

std::optional<std::uint64_t> ffprobe_unsigned(const std::string& path, const FfprobeQuery& query,
                                              const Platform& platform) {
  const std::optional<std::string> value = ffprobe_value(path, query, platform);
  if (!value) return std::nullopt;
  // The printed value ends in a line feed: "250\n" must be trimmed to "250" before it is parsed.
  return parse_unsigned(trim_ascii(*value));
}

}  // namespace klarvo
