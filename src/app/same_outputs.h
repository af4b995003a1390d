#pragma once
// One file, one job: of the jobs of a batch whose outputs are the same file (the same path, or the
// same file through links), only the first may run. The command line refuses the later ones before
// any work; the page can ask the same of its cards.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace klarvo {

// For each output, the index of the first earlier output that names the same file, or nothing. An
// empty output (one that could not be named) is the same as none.
std::vector<std::optional<std::size_t>> earlier_same_outputs(const std::vector<std::string>& outputs);

}  // namespace klarvo
