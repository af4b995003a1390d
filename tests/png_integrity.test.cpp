// The check that a PNG is whole, on real files and on files made chunk by chunk with true checksums.
#include "formats/png_integrity.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "base/owned_fd.h"
#include "support/png_bomb.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

using namespace klarvo::testing;
using png_bomb_parts::chunk;

// Puts PNG files to check_png_integrity, which reads from an open descriptor and answers whole or
// damaged. Fixture files are opened directly by check_file; files assembled in memory pass through
// check_bytes, which writes them to a temporary folder first, so both kinds take the same route to
// the check. The assembled files start from one valid picture, and the cases leave out, reorder or
// alter its parts.
PngIntegrity check_file(const fs::path& path) {
  const OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // An ASSERT would need a function returning void, so a failed open is recorded here and the call
  // goes on.
  EXPECT_GE(fd.get(), 0) << path;
  return check_png_integrity(fd.get());
}

PngIntegrity check_bytes(const std::string& bytes) {
  TempDir dir;
  write_file(dir / "f.png", bytes);
  return check_file(dir / "f.png");
}

TEST(PngIntegrity, RealFilesAreWholeAndDamagedOnesAreNot) {
  for (const char* name : {"libpng_pngtest.png", "libjpeg-turbo_monkey16.png", "pillow_icc_profile.png",
                           "libpng_palette-8-sRGB-tRNS.png"}) {
    EXPECT_EQ(check_file(fixture(std::string("image/") + name)), PngIntegrity::kWhole) << name;
  }
  for (const char* name : {"libpng_badcrc.png", "libpng_bad_iCCP.png", "pillow_truncated_image.png",
                           "pillow_flower2.jpg"}) {
    EXPECT_EQ(check_file(fixture(std::string("image/") + name)), PngIntegrity::kDamaged) << name;
  }
}

TEST(PngIntegrity, WantsEveryChunkWholeFromTheHeaderToTheEnd) {
  // The thirteen bytes of an IHDR: width 1, height 1, bit depth 8, then zeros for greyscale and
  // for the compression, filter and interlace methods.
  const std::string header = chunk("IHDR", be32(1) + be32(1) + std::string{8, 0, 0, 0, 0});
  // A picture of that kind unpacks to two bytes: the row's filter byte and its single sample.
  const std::string data = chunk("IDAT", png_bomb_parts::zlib_zeros(2));
  const std::string end = chunk("IEND", "");
  const std::string sig = kPngSignature;
  std::string bad_checksum = data;
  // A chunk ends with its checksum, so flipping one bit of the last byte leaves the data right and
  // the checksum wrong.
  bad_checksum.back() ^= 1;
  const std::string big = chunk("tEXt", std::string(3 << 20, 'x'));  // more than one read's block
  struct Case {
    std::string label;
    std::string bytes;
    PngIntegrity expected;
  };
  // The two length cases fail for different reasons. PNG allows a chunk length up to 2^31 - 1, so
  // 0x80000000 is the first value above the limit, while 1 << 30 is allowed by the format but
  // reaches far past the end of this small file. Bytes after IEND do no harm: the file is whole
  // once its end chunk is.
  const Case cases[] = {
      {"whole", sig + header + data + end, PngIntegrity::kWhole},
      {"a chunk larger than a read", sig + header + big + data + end, PngIntegrity::kWhole},
      {"bytes after the end", sig + header + data + end + "trailing", PngIntegrity::kWhole},
      {"no signature", header + data + end, PngIntegrity::kDamaged},
      {"empty", "", PngIntegrity::kDamaged},
      {"the header not first", sig + data + header + end, PngIntegrity::kDamaged},
      {"no image data", sig + header + end, PngIntegrity::kDamaged},
      {"no end", sig + header + data, PngIntegrity::kDamaged},
      {"cut inside the end", (sig + header + data + end).substr(0, (sig + header + data + end).size() - 1),
       PngIntegrity::kDamaged},
      {"a checksum that does not match", sig + header + bad_checksum + end, PngIntegrity::kDamaged},
      {"a length beyond the format's limit", sig + header + be32(0x80000000) + "tEXt" + data + end,
       PngIntegrity::kDamaged},
      {"a length beyond the file", sig + header + be32(1 << 30) + "tEXt" + data + end, PngIntegrity::kDamaged},
  };
  for (const Case& c : cases) EXPECT_EQ(check_bytes(c.bytes), c.expected) << c.label;
}

}  // namespace
}  // namespace klarvo
