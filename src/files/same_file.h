#pragma once
#include <string>

namespace klarvo {

// The entry a write that renames onto `path` replaces, named one way however the path reached it:
// absolute, "."/".." resolved, its folder's links followed, its own name kept (a link at the name
// itself is the entry replaced, not what it points to).
std::string entry_identity(const std::string& path);

// Whether writing to `b` would write over `a`: the same entry (entry_identity), or, when both exist,
// the same device and inode (hard and symbolic links, case-insensitive file systems).
bool is_same_file(const std::string& a, const std::string& b);

}  // namespace klarvo
