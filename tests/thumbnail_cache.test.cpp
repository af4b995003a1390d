// The cache folder, the hashed bytes and the hash itself.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "media/siphash.h"
#include "media/thumbnail_cache.h"
#include "support/env_guard.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

namespace fs = std::filesystem;
using testing::EnvGuard;
using testing::TempDir;

// Turns pairs of hex digits into raw bytes, so "2f68" becomes "/h". The loop needs two digits per
// step and drops a lone last one; a pair such as "zz" makes std::stoi throw.
std::string hex_bytes(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// Gives the bytes 0 to n-1. The first is a zero byte, so the hash has to go by the length of its
// input and not stop at a terminator.
std::string range_bytes(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += static_cast<char>(i);
  return out;
}

// Reference values computed independently: by CPython 3.11's own SipHash-1-3 (hash() of bytes with
// PYTHONHASHSEED=0, which zeroes its key) and by a separate implementation from the paper, checked
// against the paper's SipHash-2-4 vector; the keyed row matches Rust's SipHasher13 test vector.
TEST(SipHash13, MatchesIndependentlyComputedValues) {
  struct Row {
    std::string bytes;
    std::uint64_t zero_key;
    std::uint64_t key_00_0f;
  };
  // SipHash takes eight bytes at a time and puts what remains, with the length, in a last word.
  // Lengths 0, 1, 7, 8, 15, 16 and 63 therefore fall on both sides of a word's end. In the path
  // row 1700000000 is 0x6553f100, written low byte first as 00 f1 53 65.
  const std::vector<Row> rows = {
      {"", 0xd1fba762150c532cULL, 0xabac0158050fc4dcULL},
      {"a", 0x407448d2b89b1813ULL, 0x1c2697ab786a6237ULL},
      {"abcdefg", 0x6db12aae9070f506ULL, 0x639b490caba831bbULL},
      {"abcdefgh", 0x3f7b849c0b8e35eaULL, 0x12d8c08c2ee9e620ULL},
      {range_bytes(15), 0xf30eb725bb91c9eaULL, 0xd320d86d2a519956ULL},
      {range_bytes(16), 0x8972188433a5c5b7ULL, 0xcc4fdd1a7d908b66ULL},
      {range_bytes(63), 0x385d3e39e5f37359ULL, 0x9d199062b7bbb3a8ULL},
      // a path, 0xFF, modification second 1700000000 and size 123456, as the cache hashes them
      {hex_bytes("2f686f6d652f616e6e612f46696c6d65722f736f6d6d617220e28093206b6c6970702e6d6f76ff00f1536500000000"
                 "40e2010000000000"),
       0xa2630bced3a597eaULL, 0xea7d61e7f6900375ULL},
  };
  // The key bytes 00 to 0f read as two little-endian words: 00 is the lowest byte of k0 and 0f the
  // highest of k1.
  const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bytes.size());
    // Called without a key, the hash must equal the zero-key column. Another default would give
    // cached thumbnails new names, since the names come from this call.
    EXPECT_EQ(siphash13(row.bytes), row.zero_key);
    EXPECT_EQ(siphash13(row.bytes, k0, k1), row.key_00_0f);
  }
}

// Writes the low byte first whatever the host's byte order: 1234 is 0x04d2 and becomes d2 04 and
// six zero bytes.
std::string u64_le(std::uint64_t v) {
  std::string out;
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
  return out;
}

// Sets access and modification time alike. The ASSERT leaves only this helper when it fails; the
// calling test records the failure but runs on.
void set_mtime(const fs::path& path, time_t seconds, long nanoseconds = 0) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(ThumbnailHashInput, IsPathByteFFThenWholeSecondsAndSize) {
  TempDir dir;
  const fs::path file = dir / "klipp ö.mov";
  testing::write_file(file, std::string(1234, 'x'));
  // One nanosecond short of the next second: rounding instead of cutting would give 1700000001.
  set_mtime(file, 1700000000, 999999999);
  EXPECT_EQ(thumbnail_hash_input(file), file.string() + "\xff" + u64_le(1700000000) + u64_le(1234));

  set_mtime(file, -5);  // before 1970: only the size follows
  EXPECT_EQ(thumbnail_hash_input(file), file.string() + "\xff" + u64_le(1234));

  // With no file there is neither time nor size to add, so the input ends at the separator.
  EXPECT_EQ(thumbnail_hash_input(dir / "missing"), (dir / "missing").string() + "\xff");
  const fs::path odd = dir / "a\xff.mov";  // invalid UTF-8 is replaced before hashing
  EXPECT_EQ(thumbnail_hash_input(odd), (dir / "a\xEF\xBF\xBD.mov").string() + "\xff");
}

TEST(ThumbnailPathFor, IsTheHashInHexInTheCacheFolder) {
  TempDir dir;
  EnvGuard env;
  env.set("XDG_CACHE_HOME", (dir / "cache").string());
  const fs::path file = dir / "a.mov";
  testing::write_file(file, "abc");
  // Sixteen digits, ".jpg" and the terminator take 21 bytes. The zero padding keeps the name at 20
  // characters even when the hash begins with zeros.
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.jpg", static_cast<unsigned long long>(siphash13(thumbnail_hash_input(file))));
  EXPECT_EQ(thumbnail_path_for(file), dir / "cache" / "klarvo" / "thumbnails" / name);
  EXPECT_EQ(thumbnail_path_for(file).filename().string().size(), 20u);
  EXPECT_FALSE(fs::exists(dir / "cache"));  // naming creates nothing
}

TEST(ThumbnailPathFor, NamesASizeOtherThanTheDefaultAfterTheHash) {
  TempDir dir;
  EnvGuard env;
  env.set("XDG_CACHE_HOME", (dir / "cache").string());
  const fs::path file = dir / "a.mov";
  testing::write_file(file, "abc");
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(siphash13(thumbnail_hash_input(file))));
  const fs::path folder = dir / "cache" / "klarvo" / "thumbnails";
  // The default size adds nothing to the name, so asking for it outright finds the same file as
  // leaving it out.
  EXPECT_EQ(thumbnail_path_for(file, kThumbnailSize), folder / (std::string(hash) + ".jpg"));
  EXPECT_EQ(thumbnail_path_for(file, 80), folder / (std::string(hash) + "-80.jpg"));
  EXPECT_EQ(thumbnail_path_for(file, kThumbnailSizeMax), folder / (std::string(hash) + "-512.jpg"));
}

TEST(ThumbnailPathFor, ChangesWithSizeWithinTheSameSecondAndWithTime) {
  TempDir dir;
  const fs::path a = dir / "a.mov";
  testing::write_file(a, "abc");
  set_mtime(a, 1700000000);
  const fs::path first = thumbnail_path_for(a);
  EXPECT_EQ(thumbnail_path_for(a), first);
  testing::write_file(a, "abcd");
  // Writing the file moved its time, so it is set back; then the size, 3 against 4 bytes, is the
  // one difference left.
  set_mtime(a, 1700000000);
  const fs::path resized = thumbnail_path_for(a);
  EXPECT_NE(resized, first);
  set_mtime(a, 1700000001);
  EXPECT_NE(thumbnail_path_for(a), resized);
  set_mtime(a, 1700000000, 500);  // only whole seconds count
  EXPECT_EQ(thumbnail_path_for(a), resized);
}

TEST(ThumbnailCacheDir, FollowsTheEnvironment) {
  EnvGuard env;
  env.unset("XDG_CACHE_HOME");
  env.set("HOME", "/home/anna");
  EXPECT_EQ(thumbnail_cache_dir(), fs::path("/home/anna/.cache/klarvo/thumbnails"));
  env.set("XDG_CACHE_HOME", "/var/cache/anna");
  EXPECT_EQ(thumbnail_cache_dir(), fs::path("/var/cache/anna/klarvo/thumbnails"));
  env.set("XDG_CACHE_HOME", "relative/cache");  // not absolute: ignored
  EXPECT_EQ(thumbnail_cache_dir(), fs::path("/home/anna/.cache/klarvo/thumbnails"));
  env.set("XDG_CACHE_HOME", "/var/cache/\xff");  // not text: ignored
  EXPECT_EQ(thumbnail_cache_dir(), fs::path("/home/anna/.cache/klarvo/thumbnails"));

  // With neither variable usable the folder falls back to /tmp; an unreadable or empty HOME below
  // counts as unset.
  env.unset("XDG_CACHE_HOME");
  env.unset("HOME");
  EXPECT_EQ(thumbnail_cache_dir(), fs::path("/tmp/.cache/klarvo/thumbnails"));
  EXPECT_EQ(thumbnail_path_for("/nowhere/x.mov").parent_path(), fs::path("/tmp/.cache/klarvo/thumbnails"));
  env.set("HOME", "/home/\xff");
  EXPECT_EQ(thumbnail_cache_dir(), fs::path("/tmp/.cache/klarvo/thumbnails"));
  env.set("HOME", "");
  EXPECT_EQ(thumbnail_cache_dir(), fs::path("/tmp/.cache/klarvo/thumbnails"));
}

}  // namespace
}  // namespace klarvo
