#pragma once
// What already sits where a job would write, asked before the job runs: nothing, klarvo's own
// earlier output of the same source and preset (replaced without a question), someone else's file
// (replaced only when the user says so), or something no job can write over (a folder).
#include <string>
#include <string_view>

#include "base/record.h"

namespace klarvo {

enum class OutputState { kNone, kOwn, kForeign, kNotAFile };

// "none", "own", "foreign", "not_a_file": the words the page and the command line read.
std::string_view output_state_name(OutputState state);

struct OutputStateRequest {
  std::string output;
  std::string source;
  std::string preset_id;
};

template <>
struct Record<OutputStateRequest> {
  static constexpr std::string_view name = "OutputStateRequest";
  static constexpr auto fields = std::tuple{
      field("output", &OutputStateRequest::output),
      field("source", &OutputStateRequest::source),
      field("preset_id", &OutputStateRequest::preset_id),
  };
};

// Links are followed; a link that leads nowhere is someone's entry that a job would replace, so
// it counts as foreign. Relative paths are taken against the working directory; an empty or
// invalid output names nothing.
OutputState output_state(const OutputStateRequest& request);

// Whether anything at all sits at `output`, a folder or a link included.
bool output_name_taken(const std::string& output);

}  // namespace klarvo
