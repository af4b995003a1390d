#include "media/probe_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/test_support.h"

namespace klarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

struct CountingProbe {
  int runs = 0;
  int operator()() { return ++runs; }
};

const auto always = [](int) { return true; };

TEST(ProbeCache, AnUnchangedFileIsProbedOnceAChangedOneAgain) {
  TempDir dir;
  const fs::path file = dir / "clip.mp4";
  testing::write_file(file, "frames");
  ProbeCache<int> cache(8, std::chrono::nanoseconds(0));
  CountingProbe probe;
  const auto get = [&] { return cache.get("ffprobe", file.string(), std::ref(probe), always); };

  EXPECT_EQ(get(), 1);
  EXPECT_EQ(get(), 1);
  testing::write_file(file, "other frames");  // another size and change time
  EXPECT_EQ(get(), 2);
  EXPECT_EQ(get(), 2);
  fs::rename(file, dir / "old.mp4");
  testing::write_file(file, "frames");  // the same size under the same name, but another file
  EXPECT_EQ(get(), 3);
  EXPECT_EQ(probe.runs, 3);
}

TEST(ProbeCache, KeepsOnlyWhatIsWorthKeepingOfSettledFilesPerTool) {
  TempDir dir;
  const fs::path file = dir / "photo.jpg";
  testing::write_file(file, "pixels");
  CountingProbe probe;

  ProbeCache<int> failures(8, std::chrono::nanoseconds(0));
  for (int i = 0; i < 2; ++i) failures.get("sips", file.string(), std::ref(probe), [](int) { return false; });
  EXPECT_EQ(probe.runs, 2);

  // Changed a moment ago: a second change in the same tick of the file system's clock would go unseen.
  ProbeCache<int> fresh(8, std::chrono::hours(1));
  for (int i = 0; i < 2; ++i) fresh.get("sips", file.string(), std::ref(probe), always);
  EXPECT_EQ(probe.runs, 4);

  ProbeCache<int> tools(8, std::chrono::nanoseconds(0));
  tools.get("sips", file.string(), std::ref(probe), always);
  tools.get("other-sips", file.string(), std::ref(probe), always);
  tools.get("sips", file.string(), std::ref(probe), always);
  EXPECT_EQ(probe.runs, 6);

  // Nothing is kept of a path that names nothing.
  ProbeCache<int> missing(8, std::chrono::nanoseconds(0));
  for (int i = 0; i < 2; ++i) missing.get("sips", (dir / "gone.jpg").string(), std::ref(probe), always);
  EXPECT_EQ(probe.runs, 8);
}

TEST(ProbeCache, ForgetsTheLeastRecentlyUsedBeyondItsCapacity) {
  TempDir dir;
  ProbeCache<int> cache(2, std::chrono::nanoseconds(0));
  CountingProbe probe;
  const auto get = [&](const char* name) {
    const fs::path file = dir / name;
    if (!fs::exists(file)) testing::write_file(file, name);
    return cache.get("sips", file.string(), std::ref(probe), always);
  };
  EXPECT_EQ(get("a"), 1);
  EXPECT_EQ(get("b"), 2);
  EXPECT_EQ(get("a"), 1);  // now the most recently used
  EXPECT_EQ(get("c"), 3);  // forgets b
  EXPECT_EQ(get("a"), 1);
  EXPECT_EQ(get("b"), 4);
}

}  // namespace
}  // namespace klarvo
