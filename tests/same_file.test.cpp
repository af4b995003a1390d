// When writing one path would write over another.
#include <gtest/gtest.h>

#include <unistd.h>

#include "files/same_file.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

namespace fs = std::filesystem;

// Existing files can match through their inode, so both a symbolic and a hard link to a.wav count
// as a.wav. Files that do not exist have no inode, and only their resolved paths can tell.
TEST(IsSameFile, ByPathAndByInode) {
  testing::TempDir dir;
  const std::string d = dir.path().string();
  testing::write_file(dir / "a.wav", "a");
  testing::write_file(dir / "b.wav", "b");
  fs::create_directory(dir / "sub");
  fs::create_symlink("a.wav", dir / "link.wav");
  fs::create_hard_link(dir / "a.wav", dir / "hard.wav");
  // Leads from sub back to its parent, so sub/up/sub/missing.wav is sub/missing.wav by another
  // route.
  fs::create_directory_symlink(dir.path(), dir / "sub/up");

  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {d + "/a.wav", d + "/a.wav", true},
      {d + "//a.wav", d + "/a.wav", true},
      {d + "/./sub/../a.wav", d + "/a.wav", true},
      {d + "/link.wav", d + "/a.wav", true},
      {d + "/hard.wav", d + "/a.wav", true},
      {d + "/sub/up/a.wav", d + "/a.wav", true},
      {d + "/a.wav", d + "/b.wav", false},
      {d + "/a.wav", d + "/A.wav", false},  // a different file on this file system
      {d + "/a.wav", d + "/missing.wav", false},
      {d + "/missing.wav", d + "/sub/../missing.wav", true},
      {d + "/missing.wav", d + "/other.wav", false},
      // A file not yet written, reached through a linked folder, is the one it will be.
      {d + "/sub/up/missing.wav", d + "/missing.wav", true},
      {d + "/sub/up/sub/missing.wav", d + "/sub/missing.wav", true},
      {d + "/sub/up/missing.wav", d + "/sub/missing.wav", false},
  };
  // Each pair is asked both ways round, as the answer must not depend on which path comes first.
  for (const auto& [a, b, same] : cases) {
    EXPECT_EQ(is_same_file(a, b), same) << a << " vs " << b;
    EXPECT_EQ(is_same_file(b, a), same) << b << " vs " << a;
  }
}

// Links in the folder part are resolved but the last name is not, because a rename replaces a link
// itself and leaves its target alone.
TEST(EntryIdentity, OneNameForTheEntryARenameReplaces) {
  testing::TempDir dir;
  fs::create_directory(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "linked");
  testing::write_file(dir / "real" / "a.wav", "a");
  fs::create_symlink("a.wav", dir / "real" / "link.wav");
  // The expected paths start from the canonical folder, since the temporary directory may itself
  // be reached through a link.
  const std::string real = fs::canonical(dir / "real").string();
  EXPECT_EQ(entry_identity((dir / "linked" / "new.mp4").string()), real + "/new.mp4");
  // No folder "x" exists, yet "x/.." has to drop out of the path.
  EXPECT_EQ(entry_identity((dir / "linked" / "." / "x" / ".." / "new.mp4").string()), real + "/new.mp4");
  EXPECT_EQ(entry_identity((dir / "linked" / "link.wav").string()), real + "/link.wav");  // the link, not its file
  // A trailing slash must not give the same entry a second name.
  EXPECT_EQ(entry_identity((dir / "linked").string() + "/"), entry_identity((dir / "linked").string()));
  EXPECT_EQ(entry_identity("/"), "/");
}

TEST(IsSameFile, RelativeAgainstAbsolute) {
  testing::TempDir dir;
  testing::write_file(dir / "a.wav", "a");
  const fs::path before = fs::current_path();
  // The working directory belongs to the whole process, so it has to be put back for later tests.
  // The checks in between are EXPECT and not ASSERT, as a failed ASSERT would return before the
  // restore.
  fs::current_path(dir.path());
  EXPECT_TRUE(is_same_file("a.wav", (dir / "a.wav").string()));
  EXPECT_TRUE(is_same_file("./a.wav", "a.wav"));
  EXPECT_FALSE(is_same_file("a.wav", "b.wav"));
  fs::current_path(before);
}

}  // namespace
}  // namespace klarvo
