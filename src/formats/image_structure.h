#pragma once
// What the colour walks read of a PNG or JPEG, without the image data they never look at: checking
// a written photo then costs a few small reads instead of taking the whole file into memory.
#include <string>

#include "base/result.h"
#include "texts/text.h"

namespace klarvo {

// A PNG's chunks as they stand, except that each IDAT chunk, and any chunk of more than a mebibyte,
// keeps only its type (its length then says 0); a JPEG up to its first scan; of any other file its
// first bytes. The walks in colour_walk.h answer on this as they would on the whole file, unless
// the file holds more than 8 MiB before its image data (no real one does): the copy ends there.
// Errors as read_file_bytes.
Result<std::string, Text> read_image_structure(const std::string& path);

}  // namespace klarvo
