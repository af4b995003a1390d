#pragma once
#include <string>

namespace klarvo {

// Whether two paths name the same file: the same path once made absolute and normalised, or, where
// both exist, the same device and inode (hard links, symbolic links, case-insensitive volumes).
bool is_same_file(const std::string& a, const std::string& b);

}  // namespace klarvo
