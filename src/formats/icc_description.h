#pragma once
// The name an ICC profile gives itself, read from its bytes as the image tool reports it, so the
// image job can tell whether an output carries the profile it was asked for.
#include <optional>
#include <string>
#include <string_view>

namespace klarvo {

// The "desc" tag: ICC v2 text (a byte above 0x7F read as U+FFFD, as lcms2 gives it to the tool) or
// ICC v4 localised text (English in the United States, else the first English, else the first
// entry; a lone half of a surrogate pair read as U+FFFD), up to its first NUL, line breaks as
// spaces, spaces trimmed. Absent when there is no readable, non-empty description.
std::optional<std::string> icc_description(std::string_view profile);

}  // namespace klarvo
