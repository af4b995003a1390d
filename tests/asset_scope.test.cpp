/*
 * Holds read_file_in_folder to its rule: a regular file inside the given folder gives its bytes,
 * and everything else gives std::nullopt. Each test builds its files in its own TempDir, so the
 * requested paths are absolute and put together at run time. read_thumbnail is tested with a
 * folder that follows XDG_CACHE_HOME.
 */
#include "app/asset_scope.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_support.h"

namespace klarvo::testing {
namespace {

TEST(AssetScope, ServesOnlyRegularFilesInsideTheFolder) {
  TempDir dir;
  const fs::path folder = dir / "thumbnails";
  fs::create_directories(folder / "sub");
  write_file(folder / "a.jpg", "inside");
  write_file(folder / "sub/b.jpg", "deeper");
  write_file(dir / "secret.txt", "outside");
  fs::create_symlink(dir / "secret.txt", folder / "out.jpg");
  fs::create_symlink(folder / "a.jpg", folder / "alias.jpg");
  fs::create_symlink(dir.path(), folder / "up");
  // The name begins with the folder's own name, so a check that only compared string prefixes
  // would let it through.
  write_file(dir / "thumbnails-sibling", "prefix trick");
  ASSERT_EQ(mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);  // no writer: opening it must not wait

  const std::string f = folder.string();
  // The last case adds eight bytes: `/a.jpg`, a NUL and `x`. The explicit length keeps the NUL,
  // and a C call given this path would stop there and open a.jpg.
  const struct {
    std::string requested;
    std::optional<std::string> bytes;
  } cases[] = {
      {f + "/a.jpg", "inside"},
      {f + "/sub/b.jpg", "deeper"},
      {f + "/alias.jpg", "inside"},       // a link that stays inside
      {f + "//sub/./b.jpg", "deeper"},
      {f + "/out.jpg", std::nullopt},     // a link leading out
      {f + "/up/secret.txt", std::nullopt},
      {f + "/../secret.txt", std::nullopt},
      {f + "/sub/../a.jpg", std::nullopt},  // any ".." is refused, even one that stays inside
      {(dir / "secret.txt").string(), std::nullopt},
      {f + "-sibling", std::nullopt},
      {f, std::nullopt},                  // the folder itself
      {f + "/sub", std::nullopt},         // a folder inside
      {f + "/missing.jpg", std::nullopt},
      {f + "/pipe.jpg", std::nullopt},
      {"thumbnails/a.jpg", std::nullopt},  // relative
      {"", std::nullopt},
      {f + std::string("/a.jpg\0x", 8), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_file_in_folder(f, c.requested), c.bytes) << c.requested;
}

TEST(AssetScope, MissingFolderServesNothing) {
  TempDir dir;
  write_file(dir / "a.jpg", "x");
  EXPECT_EQ(read_file_in_folder((dir / "none").string(), (dir / "none/a.jpg").string()), std::nullopt);
}

TEST(AssetScope, ThumbnailsComeFromTheCacheFolderOfTheMoment) {
  TempDir dir;
  const fs::path folder = dir / "klarvo/thumbnails";
  fs::create_directories(folder);
  write_file(folder / "0123456789abcdef.jpg", "thumb");
  setenv("XDG_CACHE_HOME", dir.path().c_str(), 1);
  EXPECT_EQ(read_thumbnail((folder / "0123456789abcdef.jpg").string()), "thumb");
  unsetenv("XDG_CACHE_HOME");
  // The file still exists, so this refusal shows that the folder is worked out at each call, not
  // kept from the first.
  EXPECT_EQ(read_thumbnail((folder / "0123456789abcdef.jpg").string()), std::nullopt);
}

}  // namespace
}  // namespace klarvo::testing
