// Reading only what the colour walks look at must never change their answer.
#include "formats/image_structure.h"

#include <gtest/gtest.h>

#include "files/file_bytes.h"
#include "formats/colour_walk.h"
#include "support/image_bytes.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

using namespace klarvo::testing;

// Starts out as the answer for a file that is neither PNG nor JPEG; two sets are equal only when
// all three fields are.
struct Answers {
  ColourInfo png = ColourInfo::kNotApplicable;
  ColourInfo jpeg = ColourInfo::kNotApplicable;
  bool transparent = false;
  bool operator==(const Answers&) const = default;
};

// All three walks run on the same bytes whatever their format, so the PNG walks must also agree on
// a JPEG and the other way round.
Answers walk(std::string_view file) {
  return {png_colour_info(file), jpeg_colour_info(file), png_declares_transparency(file)};
}

void expect_same_answers(const fs::path& file) {
  const Result<std::string, Text> whole = read_file_bytes(file.string());
  const Result<std::string, Text> structure = read_image_structure(file.string());
  // Returns from this helper only; the caller goes on with its next file.
  ASSERT_TRUE(whole && structure) << file;
  EXPECT_TRUE(walk(structure.value()) == walk(whole.value())) << file.filename();
}

TEST(ImageStructure, WalksAnswerAsOnTheWholeFile) {
  const std::string big_data(300'000, 'x');
  // Besides well-formed files these are cut or lying ones. After 33 bytes of signature and IHDR,
  // 35 cuts inside the gAMA length and 47 inside its CRC. Lengths such as 0xFFFFFFF0 reach far
  // past the end of the file, and chunks behind IEND or segments behind the scan must stay unseen
  // in both readings.
  const std::vector<std::string> made = {
      png({ihdr(6), png_chunk("IDAT", big_data), png_chunk("IDAT", big_data), png_chunk("IEND")}),
      png({ihdr(2), png_chunk("IDAT", big_data), png_chunk("sRGB", "\x01"), png_chunk("tRNS", "x"), png_chunk("IEND")}),
      png({ihdr(2), png_chunk("IEND"), png_chunk("iCCP", "p")}),
      png({ihdr(2), png_chunk("IDAT", big_data)}).substr(0, 100'000),
      png({ihdr(2), png_chunk("gAMA", be32(1))}).substr(0, 35),
      png({ihdr(2), png_chunk("gAMA", be32(1))}).substr(0, 47),
      png({be32(0xFFFFFFFF) + "IDAT", png_chunk("gAMA", be32(1))}),
      png({ihdr(2), be32(0xFFFFFFF0) + "zTXt", png_chunk("gAMA", be32(1))}),
      kPngSignature + "1234567",
      png({ihdr(2), png_chunk("zTXt", std::string(2'000'000, 'z')), png_chunk("sRGB", "\x01"), png_chunk("IEND")}),
      png({ihdr(6), png_chunk("iTXt", std::string(1'500'000, 'i')), png_chunk("IEND"), png_chunk("tRNS", "x")}),
      png({ihdr(2), png_chunk("iTXt", std::string(1'500'000, 'i')), png_chunk("tRNS", "x")}),
      png({ihdr(2), be32(0x7FFFFFFF) + "IEND", png_chunk("gAMA", be32(1))}),
      jpeg({icc_app2(1, 2, std::string(60'000, 'a')), icc_app2(2, 2, std::string(60'000, 'b')), kScan, big_data}),
      jpeg({kScan, icc_app2(1, 1), big_data}),
      jpeg({jpeg_segment(0xE0, "JFIF"), icc_app2(1, 1)}).substr(0, 2 + 8 + 4 + 12),
      jpeg({std::string("\xFF\xE1\xFF\xFF", 4) + "exif", icc_app2(1, 1)}),
      std::string("\xFF\xD8\xFF\xE2\x00", 5),
      "XXXXXXXX" + ihdr(6),
  };
  TempDir dir;
  for (std::size_t i = 0; i < made.size(); ++i) {
    // The names have no extension, so the reader has to tell the format from the bytes.
    const fs::path file = dir.path() / ("made" + std::to_string(i));
    write_file(file, made[i]);
    expect_same_answers(file);
  }
  for (const auto& entry : fs::directory_iterator(fs::path(KLARVO_FIXTURES_DIR) / "image")) {
    if (entry.is_regular_file()) expect_same_answers(entry.path());
  }
}

TEST(ImageStructure, LeavesTheImageDataUnread) {
  TempDir dir;
  // The files below hold a million bytes or more, and under 200 may come back: the skipped data
  // must be left out of the result too.
  const std::string data(1'000'000, 'x');
  write_file(dir.path() / "a.png", png({ihdr(2), png_chunk("iCCP", "p"), png_chunk("IDAT", data), png_chunk("IEND")}));
  write_file(dir.path() / "a.jpg", jpeg({icc_app2(1, 1), kScan, data}));
  // A chunk far larger than any the walks need is passed over like the image data.
  write_file(dir.path() / "b.png", png({ihdr(2), png_chunk("zTXt", std::string(2'000'000, 'z')), png_chunk("IEND")}));
  // Of a file that is neither, only its first bytes.
  write_file(dir.path() / "c.png", data);
  for (const char* name : {"a.png", "a.jpg", "b.png", "c.png"}) {
    const Result<std::string, Text> structure = read_image_structure((dir.path() / name).string());
    ASSERT_TRUE(structure);
    EXPECT_LT(structure.value().size(), 200u) << name;
  }
  EXPECT_FALSE(read_image_structure((dir.path() / "missing.png").string()));
  // A folder is refused with the same text by both readers, so a caller can swap one for the other
  // without changing what is shown.
  EXPECT_EQ(read_image_structure(dir.path().string()).error(), read_file_bytes(dir.path().string()).error());
}

}  // namespace
}  // namespace klarvo
