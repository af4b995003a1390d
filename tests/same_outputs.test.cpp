// One file, one job: which jobs of a batch would write the same file.
#include "app/same_outputs.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace klarvo {
namespace {

namespace fs = std::filesystem;

TEST(SameOutputs, EachLaterOutputNamesTheFirstThatWritesTheSameFile) {
  testing::TempDir dir;
  const std::string d = dir.path().string();
  fs::create_directory(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "linked");
  testing::write_file(dir / "real" / "there.jpg", "x");
  fs::create_hard_link(dir / "real" / "there.jpg", dir / "hard.jpg");
  const std::vector<std::string> outputs = {
      d + "/real/photo_q95.jpg",        // 0
      d + "/real/other.jpg",            // 1
      d + "/linked/photo_q95.jpg",      // 2: 0 through a linked folder, not yet written
      "",                               // 3: could not be named
      d + "/real/./x/../photo_q95.jpg", // 4: 0 spelled otherwise
      "",                               // 5
      d + "/real/there.jpg",            // 6
      d + "/hard.jpg",                  // 7: 6 by another name
      d + "/real/Photo_q95.jpg",        // 8: another file here
  };
  const std::vector<std::optional<std::size_t>> expected = {std::nullopt, std::nullopt, 0, std::nullopt, 0,
                                                            std::nullopt, std::nullopt, 6, std::nullopt};
  EXPECT_EQ(earlier_same_outputs(outputs), expected);

  json paths = outputs;
  const std::vector<json> lines = testing::run_bridge({json{{"id", 1}, {"cmd", "same_outputs"}, {"args", {{"paths", paths}}}}.dump(),
                                                       R"({"id":2,"cmd":"same_outputs","args":{"paths":[]}})"});
  EXPECT_EQ(testing::answer_for(lines, 1)["ok"], json({nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, 6, nullptr}));
  EXPECT_EQ(testing::answer_for(lines, 2)["ok"], json::array());
}

}  // namespace
}  // namespace klarvo
