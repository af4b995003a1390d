// PNG sequence detection on folders made for each case, and the image2 pattern escape against ffmpeg.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstdio>
#include <functional>

#include "jobs/image2_pattern.h"
#include "media/png_sequence.h"
#include "process/process.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Checks how a folder's PNG names become a sequence and how that sequence is then used. Detection
// runs on real folders, filled with names from the generator below, and yields a PngSeqInfo with
// folder, prefix, digit count, start and count. The numbering tests work on listings built in
// memory instead, passing the same entries first to png_sequence_in and then to
// frame_numbering_in. The last tests turn a sequence into its first frame's name and into a
// pattern that ffprobe reads, where percent signs in the path must be escaped.
std::vector<std::string> numbered(const std::string& prefix, int first, int last, int width = 4,
                                  const std::string& ext = ".png") {
  std::vector<std::string> names;
  for (int i = first; i <= last; ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "%0*d", width, i);
    names.push_back(prefix + number + ext);
  }
  return names;
}

// A listening-ready Unix socket whose file sits at `path`; the descriptor is left open for the test's life.
void bind_socket_at(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, so that at least one byte of the zeroed array is left after the path to end it;
  // a longer path would be copied past the array.
  ASSERT_LT(path.native().size(), sizeof address.sun_path);
  std::copy(path.native().begin(), path.native().end(), address.sun_path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
}

// The left list is taken by value and extended, so a named operand stays as it was, and the result
// holds the left names followed by the right ones.
template <class T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The digit count and start come from the first name in byte order. The count is of all PNGs that
// share its prefix, numbered or not: frame_0001, frame_0002 and frame_final give 3.
struct Expected {
  std::string prefix;
  std::size_t digits;
  std::uint64_t start;
  std::size_t count;
};

struct Case {
  const char* what;
  std::vector<std::string> names;
  std::optional<Expected> expected;
};

TEST(DetectPngSequence, FindsTheGroupOfTheFirstNameInByteOrder) {
  // In byte order "frame_10.png" comes before "frame_9.png", so that pair starts at 10 with two
  // digits. Endings are stripped in a fixed order, .png first and then .PNG: "f_0001.PNG.png"
  // shrinks to "f_0001", but "f_0001.png.PNG" stops at "f_0001.png", which does not end in digits.
  // When the first name yields no number the answer is none, even if a good run follows, as with
  // "a.png" before "b_0001.png". The "\xff" literals are split because a hex escape would
  // otherwise swallow the digits after it.
  const std::vector<Case> cases = {
      {"plain frames", numbered("frame_", 1, 120), Expected{"frame_", 4, 1, 120}},
      {"a start at 100", numbered("frame_", 100, 104), Expected{"frame_", 4, 100, 5}},
      {"a gap", numbered("frame_", 1, 2) + numbered("frame_", 5, 5), Expected{"frame_", 4, 1, 3}},
      {"an extra frame_final.png", numbered("frame_", 1, 2) + std::vector<std::string>{"frame_final.png"},
       Expected{"frame_", 4, 1, 3}},
      {"one frame is not a sequence", numbered("frame_", 1, 1), std::nullopt},
      {"9 and 10 sort 10 first", {"frame_9.png", "frame_10.png"}, Expected{"frame_", 2, 10, 2}},
      {"leading zeros", numbered("frame_", 9, 10), Expected{"frame_", 4, 9, 2}},
      {"two sequences: only the first counts", numbered("a_", 1, 50) + numbered("b_", 1, 80),
       Expected{"a_", 4, 1, 50}},
      {"upper-case .PNG", numbered("IMG_", 1, 2, 4, ".PNG"), Expected{"IMG_", 4, 1, 2}},
      {"mixed-case .Png keeps its ending", numbered("x_", 1, 2, 4, ".Png"), std::nullopt},
      {"a digit inside the prefix", numbered("shot2_", 1, 2), Expected{"shot2_", 4, 1, 2}},
      {"empty prefix counts every PNG", {"0001.png", "0002.png", "cover.png"}, Expected{"", 4, 1, 3}},
      {"first name without digits", {"a.png", "b_0001.png", "b_0002.png"}, std::nullopt},
      {"a prefix with %", numbered("100%_", 1, 3), Expected{"100%_", 4, 1, 3}},
      {"spaces and non-ASCII letters", numbered("Sommar på ön ", 1, 3, 3), Expected{"Sommar på ön ", 3, 1, 3}},
      {"Arabic-Indic digits do not parse", {"frame_٠٠١.png", "frame_٠٠٢.png"}, std::nullopt},
      {"a run mixing scripts does not parse", {"x٣01.png", "x٣02.png"}, std::nullopt},
      {"every trailing .png goes", {"f_0001.png.png", "f_0002.png.png"}, Expected{"f_", 4, 1, 2}},
      {".png goes before .PNG", {"f_0001.PNG.png", "f_0002.PNG.png"}, Expected{"f_", 4, 1, 2}},
      {"so .png.PNG keeps .png", {"f_0001.png.PNG", "f_0002.png.PNG"}, std::nullopt},
      {"more than 64 bits", {"f_99999999999999999999.png", "f_99999999999999999998.png"}, std::nullopt},
      {"a line feed before the ending is no digit run", {"f_0001\n.png", "f_0002\n.png"}, std::nullopt},
      {"invalid UTF-8 is replaced", {"f_\xff" "0001.png", "f_\xff" "0002.png"}, Expected{"f_\xEF\xBF\xBD", 4, 1, 2}},
      {"no PNG at all", {"a.jpg", "b.txt"}, std::nullopt},
      {"no files", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const std::string& name : c.names) testing::write_file(dir / name, "");
    const std::optional<PngSeqInfo> found = detect_png_sequence(dir.path());
    // Has to come before the fields are compared: past this line both optionals are filled or both
    // are empty, so reading one through the other's check is valid.
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    if (!found) continue;
    EXPECT_EQ(found->dir, dir.path());
    EXPECT_EQ(found->prefix, c.expected->prefix);
    EXPECT_EQ(found->digits, c.expected->digits);
    EXPECT_EQ(found->start, c.expected->start);
    EXPECT_EQ(found->count, c.expected->count);
  }
}

// Only a regular file is a frame: ffmpeg would wait for ever on a pipe or a socket, and cannot read
// a folder. A link counts as what it leads to.
TEST(DetectPngSequence, CountsOnlyRegularFilesAndNeedsAFolder) {
  struct EntryCase {
    std::string label;
    std::function<void(const fs::path&)> make;  // makes frame_0002.png
    std::optional<std::size_t> count;
  };
  // Each case adds one entry beside a regular frame_0001.png. If it counts there are two frames;
  // if not, one is left, which is too few for a sequence, so the result is none and not a count of
  // 1. The link targets are relative and so resolve inside the folder that holds the link.
  const EntryCase cases[] = {
      {"regular file", [](const fs::path& p) { testing::write_file(p, ""); }, 2},
      {"link to a regular file", [](const fs::path& p) { fs::create_symlink("frame_0001.png", p); }, 2},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, std::nullopt},
      {"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, std::nullopt},
      {"socket", [](const fs::path& p) { bind_socket_at(p); }, std::nullopt},
      {"dangling link", [](const fs::path& p) { fs::create_symlink("gone.png", p); }, std::nullopt},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    testing::write_file(dir / "frame_0001.png", "");
    c.make(dir / "frame_0002.png");
    const auto found = detect_png_sequence(dir.path());
    ASSERT_EQ(found.has_value(), c.count.has_value());
    if (found) {
      EXPECT_EQ(found->count, *c.count);
    }
  }
  // Three pipes would be enough for a sequence if names alone decided.
  TempDir pipes;
  for (const std::string& name : numbered("frame_", 1, 3)) ASSERT_EQ(::mkfifo((pipes / name).c_str(), 0600), 0);
  EXPECT_EQ(detect_png_sequence(pipes.path()), std::nullopt);
  TempDir dir;
  // A missing folder, and below it a file given in place of a folder, yield no sequence rather
  // than an error.
  EXPECT_EQ(detect_png_sequence(dir / "missing"), std::nullopt);
  testing::write_file(dir / "frame_0001.png", "");
  EXPECT_EQ(detect_png_sequence(dir / "frame_0001.png"), std::nullopt);
}

// The run a listing holds, worked out from the names alone: a number without a regular file inside
// it is missing, however far the numbers reach; a PNG of the prefix that is no frame lies outside.
TEST(FrameNumbering, FindsTheRunItsHolesAndWhatLiesOutside) {
  // The flag in each entry says whether the name belongs to a regular file; the cases with a pipe
  // add entries with false by hand.
  const auto regular = [](const std::vector<std::string>& names) {
    std::vector<PngEntry> entries;
    for (const std::string& name : names) entries.push_back({name, true});
    return entries;
  };
  // The name lists for missing and outside stop at five, while the two counts cover them all, so a
  // list may be shorter than its count.
  struct NumberingCase {
    std::string label;
    std::vector<PngEntry> entries;
    std::vector<std::string> frames, missing, outside;
    std::uint64_t missing_count = 0, outside_count = 0;
  };
  // Between 1 and 99999999999 lie 99999999997 numbers, of which only f_0002 to f_0006 are named.
  // An entry that is not a regular file still stretches the run: f_0003.png as a pipe after two
  // frames is a missing third frame. In the last case six names share the prefix but not the
  // padding, the ending or a number; they are listed in byte order, which leaves f_final.png
  // counted but unnamed, and g_0003.png is ignored for its other prefix.
  const std::vector<NumberingCase> cases = {
      {"a run that ends", regular(numbered("f_", 1, 3)), numbered("f_", 1, 3), {}, {}},
      {"a gap", regular(numbered("f_", 1, 2) + numbered("f_", 5, 6)), numbered("f_", 1, 2) + numbered("f_", 5, 6),
       numbered("f_", 3, 4), {}, 2},
      {"a pipe inside", regular(numbered("f_", 1, 1)) + std::vector<PngEntry>{{"f_0002.png", false}} +
                            regular(numbered("f_", 3, 3)),
       {"f_0001.png", "f_0003.png"}, {"f_0002.png"}, {}, 1},
      {"a pipe at the end is inside too", regular(numbered("f_", 1, 2)) + std::vector<PngEntry>{{"f_0003.png", false}},
       numbered("f_", 1, 2), {"f_0003.png"}, {}, 1},
      {"far apart: five named, all counted", regular({"f_0001.png", "f_99999999999.png"}),
       {"f_0001.png", "f_99999999999.png"}, numbered("f_", 2, 6), {}, 99999999997},
      {"names outside, the first few", regular(numbered("f_", 1, 2) + std::vector<std::string>{
                                                   "f_final.png", "f_01.png", "f_0003.PNG", "f_004.png",
                                                   "f_a.png", "f_b.png", "g_0003.png"}),
       numbered("f_", 1, 2), {}, {"f_0003.PNG", "f_004.png", "f_01.png", "f_a.png", "f_b.png"}, 0, 6},
  };
  for (const NumberingCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The folder is never made on disk, since both calls work from the entries they are given.
    const std::optional<PngSeqInfo> info = png_sequence_in("/seq", c.entries);
    ASSERT_TRUE(info);
    const FrameNumbering numbering = frame_numbering_in(*info, c.entries);
    EXPECT_EQ(numbering.frames, c.frames);
    EXPECT_EQ(numbering.missing, c.missing);
    EXPECT_EQ(numbering.missing_count, c.missing_count);
    EXPECT_EQ(numbering.outside, c.outside);
    EXPECT_EQ(numbering.outside_count, c.outside_count);
  }
}

TEST(PngSeqFirstFrame, PadsTheStartToTheDigitCount) {
  const PngSeqInfo padded{"/frames", "frame_", 4, 1, 2};
  EXPECT_EQ(png_seq_first_frame_name(padded), "frame_0001.png");
  EXPECT_EQ(png_seq_first_frame_path(padded), fs::path("/frames/frame_0001.png"));
  // The digit count is a least width, not a limit: 12345 with two digits keeps all five, while 7
  // with three becomes 007.
  EXPECT_EQ(png_seq_first_frame_name({"/f", "", 2, 12345, 2}), "12345.png");
  EXPECT_EQ(png_seq_first_frame_name({"/f", "x", 3, 7, 2}), "x007.png");
}

// In an image2 pattern a single percent sign begins the frame number's place and a doubled one
// stands for itself, so text meant literally needs each of its percent signs doubled.
TEST(EscapeImage2Pattern, DoublesEveryPercentSign) {
  EXPECT_EQ(escape_image2_pattern(""), "");
  EXPECT_EQ(escape_image2_pattern("/a/b_"), "/a/b_");
  EXPECT_EQ(escape_image2_pattern("/50%d/100%_"), "/50%%d/100%%_");
  EXPECT_EQ(escape_image2_pattern("%%"), "%%%%");
}

// The frame count ffprobe reads through an image2 pattern.
std::string frames_read(const std::string& pattern) {
  auto run = run_capture({"ffprobe", "-v", "error", "-f", "image2", "-start_number", "1", "-i", pattern,
                          "-count_frames", "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0"});
  // A tool that could not be started and one that exited with an error both read as "failed";
  // otherwise the text is the bare count and a line feed.
  return run && run.value().status.success() ? std::string(run.value().out) : "failed";
}

TEST(EscapeImage2Pattern, LetsFfmpegReadFramesWhosePathHasPercentSigns) {
  TempDir root;
  // The folder name holds a complete "%d", which ffmpeg would fill in with a number, and the
  // prefix used below adds a percent sign of its own.
  const fs::path dir = root / "50%d take";
  fs::create_directory(dir);
  // The picture is made in the outer folder and copied in afterwards, because ffmpeg would also
  // read the "%d" of the inner folder as a pattern when writing an image there.
  ASSERT_TRUE(run_capture({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=red:s=16x16", "-frames:v", "1",
                           (root / "frame.png").string()})
                  .value()
                  .status.success());
  for (const std::string& name : numbered("100%_", 1, 3)) fs::copy_file(root / "frame.png", dir / name);
  const auto sequence = detect_png_sequence(dir);
  ASSERT_TRUE(sequence);
  const std::string literal = (sequence->dir / sequence->prefix).string();
  // Only the literal part is escaped, and "%04d" is added afterwards; escaping the whole string
  // would double that sign too and leave no place for the frame number.
  EXPECT_EQ(frames_read(escape_image2_pattern(literal) + "%04d.png"), "3\n");
  // The same path unescaped must fail, which shows that the escape is what makes the reading above
  // work.
  EXPECT_EQ(frames_read(literal + "%04d.png"), "failed");
}

}  // namespace
}  // namespace klarvo
