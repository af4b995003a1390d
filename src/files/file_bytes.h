#pragma once
// Whole-file reads, bounded ones, and replacing a file's contents so that no reader ever sees half of them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "texts/text.h"

namespace klarvo {

// The bytes of a regular file, or why not: "inte en vanlig fil" for a pipe, device or socket (never
// waited on), else the system's error text ("{message} (os error {n})").
Result<std::string, Text> read_file_bytes(const std::string& path);

// The same, for a file of at most `limit` bytes; a larger one is refused unread ("filen är större
// än {limit} byte").
Result<std::string, Text> read_file_bytes_up_to(const std::string& path, std::uint64_t limit);

// The first `count` bytes of a regular file (all of it when shorter) and its size. Errors as
// read_file_bytes.
struct FileHead {
  std::string bytes;
  std::uint64_t file_size = 0;
};
Result<FileHead, Text> read_file_head(const std::string& path, std::size_t count);

// Writes `pieces`, one after the other, to a new file in the same folder and renames it over `path`,
// keeping `path`'s permission bits. On failure `path` is untouched and the temporary file is gone.
Result<Done> replace_file_contents(const std::string& path, const std::vector<std::string_view>& pieces);
inline Result<Done> replace_file_contents(const std::string& path, std::string_view bytes) {
  return replace_file_contents(path, std::vector<std::string_view>{bytes});
}

// Writes `pieces` over the file at `path` itself, which stays the same file: for a file nobody reads
// yet (a pending output), whose lock must stay with it.
Result<Done> rewrite_file(const std::string& path, const std::vector<std::string_view>& pieces);

}  // namespace klarvo
