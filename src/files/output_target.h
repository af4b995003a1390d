#pragma once
// Whether a job's output can be written where its name points, asked before any work: a name the
// file system cannot hold, or a folder in the way, would otherwise fail only once the whole
// conversion is done.
#include <optional>
#include <string>

#include "texts/text.h"

namespace klarvo {

// "utfilen är en mapp", "utfilens namn är för långt", or nothing when `target` can take a file.
std::optional<Text> output_refusal(const std::string& target);

}  // namespace klarvo
