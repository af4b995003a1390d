// Outputs appear whole or not at all: the hidden file beside the target, and its one rename.
#include "files/pending_output.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace klarvo {
namespace {

namespace fs = std::filesystem;
using namespace klarvo::testing;

// Follows an output from its creation to its commit or its abandonment. PendingOutput::create
// makes a hidden file in the target's folder, the test writes through path(), and commit() puts
// that file in the target's place; an object that goes out of scope uncommitted takes its hidden
// file with it. The entry counter includes hidden names, so a count of 1 after either ending shows
// that the target is alone in its folder. The remaining tests cover what create() clears away, a
// folder that moves before the commit, and a folder that is missing.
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
  // Without this the earlier file would have whatever mode the umask gives, and the exact
  // comparison after the commit would depend on it.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  {
    // The scope closes without a commit, so the half-written file has to be gone by the count
    // below.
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

// Files of the holding names that no process holds were left by a klarvo killed outright; the next
// pending output in their folder removes them. A live one (held), and anything not named as klarvo
// names them, stays.
struct Leftover {
  const char* name;
  bool removed;
};

TEST(PendingOutput, TheNextOneInAFolderRemovesWhatAKilledKlarvoLeftAndNothingElse) {
  TempDir dir;
  // The removed names are ".klarvo-" and six letters or digits, with or without an ending, or
  // ".klarvo-sips-" and six with none. Five letters ("notes"), eight ("settings"), a dash among
  // the six or a bare final dot keeps a file. Six letters alone do not condemn one either:
  // ".klarvo-backup.txt" stays.
  const std::vector<Leftover> leftovers = {
      {".klarvo-Ab12Cd.mp4", true},     {".klarvo-Ab12Cd", true},         {".klarvo-sips-Xy34Zw", true},
      {".klarvo-9zZ9zZ.tiff", true},    {".klarvo-notes", false},         {".klarvo-settings.json", false},
      {".klarvo-Ab12Cd.", false},       {"klarvo-Ab12Cd.mp4", false},     {".klarvo-sips-Xy34Zw.png", false},
      {".klarvo-Ab1-Cd.mp4", false},    {"photo.jpg", false},             {".klarvo-backup.txt", false},
  };
  for (const Leftover& leftover : leftovers) write_file(dir / leftover.name, "left");
  // This folder and the link below are named just like removable leftovers but are not regular
  // files themselves, so both stay, and so does the file the link leads to.
  fs::create_directory(dir / ".klarvo-Dir123.png");
  write_file(dir / "elsewhere.png", "not klarvo's");
  fs::create_symlink(dir / "elsewhere.png", dir / ".klarvo-Lnk123.png");

  // The leftovers must be written before this call, since making any pending output in the folder
  // clears them. This one has to stay in scope while the next is created, so that the second
  // clearing meets a hidden file that is still held.
  Result<PendingOutput> live = PendingOutput::create((dir / "live.mp4").string());
  ASSERT_TRUE(live) << live.error();
  write_file(live.value().path(), "a job is writing this");
  Result<PendingOutput> next = PendingOutput::create((dir / "next.png").string());
  ASSERT_TRUE(next) << next.error();

  for (const Leftover& leftover : leftovers) {
    EXPECT_EQ(fs::exists(dir / leftover.name), !leftover.removed) << leftover.name;
  }
  EXPECT_TRUE(fs::is_directory(dir / ".klarvo-Dir123.png"));
  EXPECT_TRUE(fs::is_symlink(dir / ".klarvo-Lnk123.png"));
  EXPECT_EQ(read_file(dir / "elsewhere.png"), "not klarvo's");
  EXPECT_EQ(read_file(live.value().path()), "a job is writing this");
  ASSERT_TRUE(live.value().commit());
  EXPECT_EQ(read_file(dir / "live.mp4"), "a job is writing this");
}

// The target's folder renamed, or swapped for a link to another folder, while the output was being
// written: the hidden file goes from the folder it was made in, and no output is renamed into either.
TEST(PendingOutput, FollowsItsFolderAndNeverWritesIntoAnother) {
  struct MovedCase {
    std::string label;
    bool link_in_its_place;
    bool commit;
  };
  const MovedCase cases[] = {{"renamed, then abandoned", false, false},
                             {"renamed, then committed", false, true},
                             {"swapped for a link, then committed", true, true}};
  for (const MovedCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const fs::path folder = dir / "out", moved = dir / "moved", other = dir / "other";
    fs::create_directories(folder);
    fs::create_directories(other);
    {
      Result<PendingOutput> pending = PendingOutput::create((folder / "clip.mp4").string());
      ASSERT_TRUE(pending) << pending.error();
      write_file(pending.value().path(), "a whole video");
      EXPECT_TRUE(pending.value().folder_in_place());
      // The hidden file moves along with its folder, so the path given out earlier no longer leads
      // to it. The counts after the scope show that it is still found and removed.
      fs::rename(folder, moved);
      // The old path leads to a folder again, but to another one. Checking only that the path
      // exists would let the commit through and put the video in the wrong folder.
      if (c.link_in_its_place) fs::create_directory_symlink(other, folder);
      EXPECT_FALSE(pending.value().folder_in_place());
      if (c.commit) {
        const Result<Done, Text> committed = pending.value().commit();
        // A commit that is refused leaves the cleanup to the object's end, which is why the
        // folders are counted only after the scope has closed.
        ASSERT_FALSE(committed);
        EXPECT_EQ(committed.error(), "utfilens mapp flyttades under körningen");
      }
    }
    EXPECT_EQ(entries(moved), 0u);
    EXPECT_EQ(entries(other), 0u);
  }
}

TEST(PendingOutput, AFolderThatCannotBeWrittenSaysWhy) {
  TempDir dir;
  const Result<PendingOutput> pending = PendingOutput::create((dir / "missing/out.mp4").string());
  // The hidden file is made at creation, in the target's own folder, so a missing folder is
  // reported here and not first at the commit.
  ASSERT_FALSE(pending);
  EXPECT_EQ(pending.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace klarvo
