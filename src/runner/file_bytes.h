#pragma once
// Whole-file reads, and replacing a file's contents so that no reader ever sees half of them.
#include <string>
#include <string_view>

#include "lib/result.h"

namespace klarvo {

// The file's bytes, or the system's error text ("{message} (os error {n})").
Result<std::string> read_file_bytes(const std::string& path);

// Writes `bytes` to a new file in the same folder and renames it over `path`, keeping `path`'s
// permission bits. On failure `path` is untouched and the temporary file is gone.
Result<Done> replace_file_contents(const std::string& path, std::string_view bytes);

}  // namespace klarvo
