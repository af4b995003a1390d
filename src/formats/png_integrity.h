#pragma once
// Whether a PNG file is whole: what a decoder that skips damage would otherwise turn into a missing
// or repeated frame without a word. Checks the structure and every chunk's checksum, which covers a
// file cut short and bytes changed anywhere in it; it decodes nothing.
#include <cstdint>

namespace klarvo {

enum class PngIntegrity {
  kWhole,      // the signature, IHDR first, at least one IDAT, IEND, each chunk inside the file and checksummed
  kDamaged,    // anything else: cut short, a checksum that does not match, not a PNG at all
  kUnreadable  // a read failed: the file says nothing of itself
};

// Reads the file open as `fd` from its start to its IEND chunk.
PngIntegrity check_png_integrity(int fd);

}  // namespace klarvo
