// The folders of frame links a sequence job holds while it runs, and the sweep of those it left.
#include "base/held_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/test_support.h"

namespace klarvo {
namespace {

using namespace klarvo::testing;

// A folder of links left by a job killed outright goes with the next one made beside it; a folder
// still held, one holding anything but links, a link, and other names stay as they are.
TEST(HeldFolder, TheNextOneRemovesOnlyStaleFoldersOfLinks) {
  TempDir dir;
  write_file(dir / "frame.png", "a frame");
  const auto folder_of_links = [&](const std::string& name) {
    fs::create_directory(dir / name);
    fs::create_symlink(dir / "frame.png", dir / name / "1.png");
    fs::create_symlink(dir / "frame.png", dir / name / "2.png");
  };
  folder_of_links("klarvo-frames-Ab12Cd");
  folder_of_links("klarvo-frames-notes");
  folder_of_links("klarvo-frames-Ab12Cd7");
  fs::create_directory(dir / "klarvo-frames-Xy34Zw");
  write_file(dir / "klarvo-frames-Xy34Zw" / "kept.txt", "the user's");
  fs::create_directory(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", dir / "klarvo-frames-Lnk123");

  Result<HeldFolder, int> live = create_held_folder(dir.path().string());
  ASSERT_TRUE(live);
  fs::create_symlink(dir / "frame.png", fs::path(live.value().path) / "1.png");
  EXPECT_FALSE(fs::exists(dir / "klarvo-frames-Ab12Cd"));
  Result<HeldFolder, int> next = create_held_folder(dir.path().string());
  ASSERT_TRUE(next);

  EXPECT_TRUE(is_held_folder_name(fs::path(live.value().path).filename().string()));
  EXPECT_TRUE(fs::exists(fs::path(live.value().path) / "1.png"));
  for (const char* kept : {"klarvo-frames-notes/1.png", "klarvo-frames-Ab12Cd7/2.png", "klarvo-frames-Xy34Zw/kept.txt",
                           "klarvo-frames-Lnk123", "elsewhere", "frame.png"}) {
    EXPECT_TRUE(fs::exists(dir / kept)) << kept;
  }
  EXPECT_EQ(read_file(dir / "frame.png"), "a frame");
  ::close(live.value().fd);
  ::close(next.value().fd);
}

}  // namespace
}  // namespace klarvo
