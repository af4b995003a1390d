// Outputs appear whole or not at all: the hidden file beside the target, and its one rename.
#include "runner/pending_output.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace klarvo {
namespace {

namespace fs = std::filesystem;
using namespace klarvo::testing;

std::size_t entries(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(PendingOutput, HiddenBesideTheTargetWithItsExtension) {
  TempDir dir;
  Result<PendingOutput> pending = PendingOutput::create((dir / "clip_h264.mp4").string());
  ASSERT_TRUE(pending) << pending.error();
  const fs::path hidden = pending.value().path();
  EXPECT_EQ(hidden.parent_path(), dir.path());
  EXPECT_TRUE(hidden.filename().string().starts_with(".klarvo-"));
  EXPECT_EQ(hidden.extension(), ".mp4");
  EXPECT_TRUE(fs::exists(hidden));
}

TEST(PendingOutput, TargetStaysAsItWasUntilTheCommit) {
  TempDir dir;
  const fs::path target = dir / "out.wav";
  write_file(target, "earlier good output");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  {
    Result<PendingOutput> abandoned = PendingOutput::create(target.string());
    ASSERT_TRUE(abandoned);
    write_file(abandoned.value().path(), "half");
  }
  EXPECT_EQ(read_file(target), "earlier good output");
  EXPECT_EQ(entries(dir.path()), 1u);

  Result<PendingOutput> pending = PendingOutput::create(target.string());
  ASSERT_TRUE(pending);
  write_file(pending.value().path(), "new output");
  EXPECT_EQ(read_file(target), "earlier good output");
  ASSERT_TRUE(pending.value().commit());
  EXPECT_EQ(read_file(target), "new output");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(PendingOutput, AFolderThatCannotBeWrittenSaysWhy) {
  TempDir dir;
  const Result<PendingOutput> pending = PendingOutput::create((dir / "missing/out.mp4").string());
  ASSERT_FALSE(pending);
  EXPECT_EQ(pending.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace klarvo
