// Whole-file and bounded reads, and the rewrite that replaces a file's contents in one step.
#include "files/file_bytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_support.h"

namespace klarvo {
namespace {

namespace fs = std::filesystem;
using namespace klarvo::testing;

TEST(ReadFileBytes, OnlyARegularFileIsRead) {
  TempDir dir;
  write_file(dir / "a.png", "bytes");
  ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0600), 0);  // no writer: opening it must not wait
  // Reading /dev/zero never reaches an end. The link must be followed and its target's type
  // checked before any read.
  fs::create_symlink("/dev/zero", dir / "zero.png");
  EXPECT_EQ(read_file_bytes((dir / "a.png").string()).value(), "bytes");
  for (const fs::path& path : {dir / "pipe.png", dir / "zero.png"}) {
    const Result<std::string, Text> read = read_file_bytes(path.string());
    ASSERT_FALSE(read) << path;
    EXPECT_EQ(read.error(), "inte en vanlig fil") << path;
  }
  // A folder gets the system's own message, not the one used for pipes and devices.
  EXPECT_EQ(read_file_bytes(dir.path().string()).error(), "Is a directory (os error 21)");
  EXPECT_EQ(read_file_bytes((dir / "none.png").string()).error(), "No such file or directory (os error 2)");
}

// A bounded read takes what it may and refuses the rest unread: a sparse gibibyte costs nothing.
TEST(ReadFileBytes, BoundedReadsTakeNoMoreThanAllowed) {
  TempDir dir;
  write_file(dir / "small", "0123456789");
  write_file(dir / "huge", "head");
  fs::resize_file(dir / "huge", std::uint64_t{1} << 30);
  EXPECT_EQ(read_file_bytes_up_to((dir / "small").string(), 10).value(), "0123456789");
  // The limit is inclusive: ten bytes pass with a limit of 10 and are refused with 9.
  EXPECT_EQ(read_file_bytes_up_to((dir / "small").string(), 9).error(), "filen är större än 9 byte");
  EXPECT_EQ(read_file_bytes_up_to((dir / "huge").string(), 1 << 20).error(), "filen är större än 1048576 byte");
  EXPECT_EQ(read_file_bytes_up_to((dir / "none").string(), 10).error(), "No such file or directory (os error 2)");
  // A count larger than the file yields the whole file without an error, and the size is always
  // that of the file, not of the part read. In the huge file the two bytes after "head" come from
  // the hole and read as zero; its expected string needs an explicit length, or it would end at
  // the first zero.
  const struct {
    std::string name;
    std::size_t count;
    std::string bytes;
    std::uint64_t size;
  } heads[] = {
      {"small", 4, "0123", 10},
      {"small", 100, "0123456789", 10},
      {"huge", 6, std::string("head\0\0", 6), std::uint64_t{1} << 30},
  };
  for (const auto& h : heads) {
    const Result<FileHead, Text> head = read_file_head((dir / h.name).string(), h.count);
    ASSERT_TRUE(head) << h.name;
    EXPECT_EQ(head.value().bytes, h.bytes);
    EXPECT_EQ(head.value().file_size, h.size);
  }
  fs::create_symlink("/dev/zero", dir / "zero");
  EXPECT_EQ(read_file_head((dir / "zero").string(), 4).error(), "inte en vanlig fil");
}

TEST(ReplaceFileContents, KeepsTheModeAndLeavesNoTemporaryFile) {
  TempDir dir;
  write_file(dir / "out.png", "old");
  // Mode 0640, set explicitly so that the check below does not depend on the umask.
  fs::permissions(dir / "out.png", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(replace_file_contents((dir / "out.png").string(), "new contents"));
  EXPECT_EQ(read_file(dir / "out.png"), "new contents");
  EXPECT_EQ(fs::status(dir / "out.png").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // One entry left in the folder means that out.png is there and nothing beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  // Only an existing file can be replaced. A missing one is an error, and the call must not create
  // it.
  const Result<Done> missing = replace_file_contents((dir / "none.png").string(), "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(dir / "none.png"));
}

}  // namespace
}  // namespace klarvo
