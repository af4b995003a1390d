/*
 * Classifies an output path in steps: whether an entry exists, whether it leads to a regular file,
 * and whether it was made from the given source and preset.
 */
#include "app/output_state.h"

#include <sys/stat.h>

#include "app/path_argument.h"
#include "files/made_from.h"

namespace klarvo {

std::string_view output_state_name(OutputState state) {
  switch (state) {
    case OutputState::kNone: return "none";
    case OutputState::kOwn: return "own";
    case OutputState::kForeign: return "foreign";
    case OutputState::kNotAFile: return "not_a_file";
  }
  return "none";
}

OutputState output_state(const OutputStateRequest& request) {
  const Result<std::string, Text> output = absolute_path_argument(request.output);
  if (!output) return OutputState::kNone;
  struct stat entry {};
  // lstat looks at the entry itself, so a link that leads nowhere passes here and is caught by
  // stat below.
  if (::lstat(output.value().c_str(), &entry) != 0) return OutputState::kNone;
  struct stat target {};
  if (::stat(output.value().c_str(), &target) != 0) return OutputState::kForeign;
  if (!S_ISREG(target.st_mode)) return OutputState::kNotAFile;
  const Result<std::string, Text> source = absolute_path_argument(request.source);
  const bool own = source && was_made_from(output.value(), {source.value(), request.preset_id});
  return own ? OutputState::kOwn : OutputState::kForeign;
}

bool output_name_taken(const std::string& output) {
  // The empty source and preset can only blur own and foreign, which both count as taken.
  return output_state({.output = output, .source = "", .preset_id = ""}) != OutputState::kNone;
}

}  // namespace klarvo
