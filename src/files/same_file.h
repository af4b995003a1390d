#pragma once
#include <string>

namespace klarvo {

// Whether writing to `b` would write over `a`: the same path once both are made absolute and
// "."/".." are resolved, or, when both exist, the same device and inode (hard and symbolic links,
// case-insensitive file systems).
bool is_same_file(const std::string& a, const std::string& b);

}  // namespace klarvo
