// Luma statistics on clips whose code values are known, on fixtures, and on awkward paths.
#include <gtest/gtest.h>

#include <functional>

#include "media/luma_stats.h"
#include "process/process.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

using testing::ffmpeg;

// A lossless 64x48 clip whose luma is `lum` (a geq expression of X, W and N), 10 frames a second.
void make_clip(const fs::path& path, int frames, const std::string& lum, const std::string& range) {
  // Being static, the folder outlives the single test and is removed when the program ends.
  static TempDir made;  // each kind is made once per program and copied
  // The name is built from everything that shapes the clip: expression, range and frame count. A
  // new parameter that changes the picture must go into it too, or a clip made with other settings
  // would be reused.
  const fs::path original = made / (std::to_string(std::hash<std::string>{}(lum + range)) + "-" +
                                    std::to_string(frames) + ".mkv");
  if (!fs::exists(original)) {
    // The ffv1 codec is lossless, so the code values geq writes are the ones later measured.
    // Chroma is fixed at 128, which is neutral grey.
    ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=64x48:r=10", "-frames:v", std::to_string(frames), "-vf",
            "format=yuv444p,geq=lum='" + lum + "':cb=128:cr=128", "-color_range", range, "-c:v", "ffv1",
            original.string()});
  }
  // copy_file throws if the target exists, so each call needs a path not used before.
  fs::copy_file(original, path);
}

// The clip is 64 wide, so X runs from 0 to 63 and W-1 is 63. The last column gives 16+63*219/63 =
// 235; dividing by W instead would never reach it.
constexpr const char* kLimitedRamp = "16+floor(X*219/(W-1))";  // 16 … 235 across the picture
constexpr const char* kFullRamp = "floor(X*255/(W-1))";        // 0 … 255

TEST(ProbeLumaStats, MeasuresLimitedAndFullRangeClips) {
  TempDir dir;
  // Forty frames give two samples, frames 0 and 30.
  make_clip(dir / "limited.mkv", 40, kLimitedRamp, "tv");
  make_clip(dir / "full.mkv", 40, kFullRamp, "pc");
  const std::optional<LumaStats> limited = probe_luma_stats(dir / "limited.mkv");
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->y_min, 16u);
  EXPECT_EQ(limited->y_max, 235u);
  // The ramp averages about 125, so these bounds only catch a grossly wrong average.
  EXPECT_GT(limited->y_avg, 100);
  EXPECT_LT(limited->y_avg, 150);
  EXPECT_EQ(limited->range_guess, "limited");
  const std::optional<LumaStats> full = probe_luma_stats(dir / "full.mkv");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->y_min, 0u);
  EXPECT_EQ(full->y_max, 255u);
  EXPECT_EQ(full->range_guess, "full");
}

// The values each sampled frame reported.
std::vector<std::string> sampled_averages(const fs::path& clip) {
  // Runs the same probe command but keeps the values frame by frame, which the combined statistics
  // no longer show.
  auto run = run_capture(luma_probe_command(clip));
  std::vector<std::string> averages;
  // A failed run gives an empty list, which makes the caller's comparison fail.
  if (!run || !run.value().status.success()) return averages;
  std::istringstream lines(run.value().out);
  for (std::string line; std::getline(lines, line);) {
    // The prefix is 27 characters long, so substr leaves just the number, still as text.
    if (line.starts_with("TAG:lavfi.signalstats.YAVG=")) averages.push_back(line.substr(27));
  }
  return averages;
}

TEST(ProbeLumaStats, SamplesEveryThirtiethFrameOfOneReadOfTheFile) {
  // Frame 0 is dark and every other frame bright, so each sample says which frame it was.
  TempDir dir;
  make_clip(dir / "ten.mkv", 10, "if(eq(N,0),40,200)", "tv");
  // One sample also shows that the file is not read over and over: a repeated read would reach
  // frame count 30 and report a second value.
  EXPECT_EQ(sampled_averages(dir / "ten.mkv"), std::vector<std::string>{"40"});
  const std::optional<LumaStats> ten = probe_luma_stats(dir / "ten.mkv");
  ASSERT_TRUE(ten);
  EXPECT_EQ(ten->y_min, 40u);
  EXPECT_EQ(ten->y_max, 40u);
  // An average of exactly 40 means no bright frame of 200 was mixed in.
  EXPECT_EQ(ten->y_avg, 40);

  // Sampled frames carry their own number: 40+0, 40+30 and 40+60. Sampling one frame off would
  // report 200.
  make_clip(dir / "seventy.mkv", 70, "if(eq(mod(N,30),0),40+N,200)", "tv");  // frames 0, 30, 60
  EXPECT_EQ(sampled_averages(dir / "seventy.mkv"), (std::vector<std::string>{"40", "70", "100"}));
  // (40 + 70 + 100) / 3 = 70.
  EXPECT_EQ(probe_luma_stats(dir / "seventy.mkv")->y_avg, 70);
}

TEST(ProbeLumaStats, ReadsRealClips) {
  struct Row {
    const char* fixture;
    std::uint32_t y_min, y_max;
    const char* guess;
  };
  // The guess uses the same thresholds for every bit depth: 96 to 712 is too high at the bottom
  // for "full" and too high at the top for "limited", so the 10-bit clip ends up "borderline".
  const std::vector<Row> rows = {
      {"video/androidx_sample_android_slow_motion.mp4", 0, 255, "full"},       // tagged full range
      {"video/androidx_bbb_176x144_128kbps_15fps_h263.3gp", 22, 236, "limited"},
      {"video/androidx_roadtrip-vp92-10bit.webm", 96, 712, "borderline"},      // 10-bit code values
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fixture);
    const std::optional<LumaStats> stats = probe_luma_stats(testing::fixture(row.fixture));
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->y_min, row.y_min);
    EXPECT_EQ(stats->y_max, row.y_max);
    // The average is only required to lie between the extremes, not to hit an exact figure.
    EXPECT_GE(stats->y_avg, row.y_min);
    EXPECT_LE(stats->y_avg, row.y_max);
    EXPECT_EQ(stats->range_guess, row.guess);
  }
}

TEST(ProbeLumaStats, GivesNothingWithoutAReadableVideo) {
  TempDir dir;
  testing::write_file(dir / "text.mp4", "not a video");
  // The cases are sound without video, a malformed container, plain text and no file at all; each
  // must give an empty optional.
  for (const fs::path& path : {testing::fixture("video/androidx_sample.wav"),
                               testing::fixture("video/androidx_sample_malformed_free_box.mp4"), dir / "text.mp4",
                               dir / "missing.mp4"}) {
    EXPECT_EQ(probe_luma_stats(path), std::nullopt) << path;
  }
  // An ffprobe that cannot be started.
  Platform broken = default_platform();
  // The tool folders are narrowed to this one, where the only ffprobe is a plain text file.
  broken.tool_folders = {dir.path().string()};
  testing::write_file(dir / "ffprobe", "not executable");
  // The clip itself is readable, so an empty answer can only be due to the tool.
  make_clip(dir / "limited.mkv", 10, kLimitedRamp, "tv");
  EXPECT_EQ(probe_luma_stats(dir / "limited.mkv", broken), std::nullopt);
}

TEST(ProbeLumaStats, TakesEveryFileNameLiterally) {
  TempDir root;
  // The folder name carries special characters too, so the whole path needs escaping and not just
  // the file name.
  const fs::path folder = root / "all :,'[];\\= of them";
  fs::create_directory(folder);
  // These are C++ literals: "back\\slash.mkv" has one backslash on disk, and "line\nfeed.mkv" a
  // real line feed.
  const std::vector<std::string> names = {
      "colon:here.mkv", "comma,here.mkv", "it's.mkv", "[brackets].mkv", "semi;colon.mkv", "back\\slash.mkv",
      "key=value.mkv", "a\\'b\\\\'c.mkv", "ends in space.mkv ", "line\nfeed.mkv", "tab\there %d.mkv", "ö ünicode.mkv"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    make_clip(folder / name, 10, kLimitedRamp, "tv");
    const std::optional<LumaStats> stats = probe_luma_stats(folder / name);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->y_min, 16u);
    EXPECT_EQ(stats->y_max, 235u);
  }
  // In a folder whose path is all letters, digits, "-" and "/", the part before "=" looks like an
  // option name to ffmpeg unless the "=" is escaped.
  make_clip(root / "key=value.mkv", 10, kFullRamp, "pc");
  const std::optional<LumaStats> keyed = probe_luma_stats(root / "key=value.mkv");
  ASSERT_TRUE(keyed);
  EXPECT_EQ(keyed->range_guess, "full");
}

TEST(LumaFilterDescription, EscapesForBothLevelsAndReadsTheFileOnce) {
  // The path needs no escaping here, but the comma inside mod() does, since a bare comma would end
  // the select filter.
  EXPECT_EQ(luma_filter_description("/v/clip.mp4"),
            R"(movie=/v/clip.mp4:loop=1,select=not(mod(n\,30)),signalstats)");
  // A path is escaped first as an option value and then for the filter graph. The colon becomes \:
  // and then \\: because the second pass doubles the backslash. A quote becomes \' and then \\\'
  // while a comma matters only to the graph and gets a single backslash.
  EXPECT_EQ(luma_filter_description("/v/a:b,c'd[e];f\\g=h i.mkv"),
            R"(movie=/v/a\\:b\,c\\\'d\[e\]\;f\\\\g\\=h\\\ i.mkv:loop=1,select=not(mod(n\,30)),signalstats)");
  // A byte that is not valid UTF-8 is replaced by U+FFFD, the bytes EF BF BD.
  EXPECT_EQ(luma_filter_description("/v/\xff.mp4"), "movie=/v/\xEF\xBF\xBD.mp4:loop=1,select=not(mod(n\\,30)),signalstats");
}

TEST(LumaStatsFromOutput, AggregatesTheTaggedLines) {
  // The smallest YMIN, the largest YMAX and the mean of the YAVG values are wanted. A carriage
  // return at the end, a leading plus sign and a last line without a newline are accepted;
  // malformed numbers and tags that do not match exactly are passed over without spoiling the
  // rest.
  const std::string output =
      "TAG:lavfi.signalstats.YMIN=20\r\n"
      "TAG:lavfi.signalstats.YMAX=200\n"
      "TAG:lavfi.signalstats.YAVG=100.5\n"
      "TAG:lavfi.signalstats.YMIN=+16\n"
      "TAG:lavfi.signalstats.YMAX=235\n"
      "TAG:lavfi.signalstats.YAVG=99.5\n"
      "TAG:lavfi.signalstats.YMIN= 3\n"          // not a number: skipped
      "TAG:lavfi.signalstats.YMIN=-1\n"
      "TAG:lavfi.signalstats.YMAX=4294967296\n"  // beyond 32 bits
      "TAG:lavfi.signalstats.YAVG=abc\n"
      "TAG:lavfi.signalstats.YMINIMUM=0\n"
      "tag:lavfi.signalstats.YMIN=0\n"
      "short\n"
      "TAG:lavfi.signalstats.YAVG=102";
  const std::optional<LumaStats> stats = luma_stats_from_output(output);
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->y_min, 16u);
  EXPECT_EQ(stats->y_max, 235u);
  // (100.5 + 99.5 + 102) / 3; the "abc" line adds neither to the sum nor to the count.
  EXPECT_DOUBLE_EQ(stats->y_avg, 302.0 / 3);
  EXPECT_EQ(stats->range_guess, "limited");
  // Fixes the field order as well as the values of the written record.
  EXPECT_EQ(write_value(*stats).dump(), R"({"y_min":16,"y_max":235,"y_avg":100.66666666666667,"range_guess":"limited"})");

  const std::optional<LumaStats> only_averages = luma_stats_from_output("TAG:lavfi.signalstats.YAVG=50\n");
  ASSERT_TRUE(only_averages);
  // With no YMIN or YMAX line the extremes come out as the largest 32-bit value and 0. That pair
  // meets both limits for "limited", hence the guess below.
  EXPECT_EQ(only_averages->y_min, 4294967295u);
  EXPECT_EQ(only_averages->y_max, 0u);
  EXPECT_EQ(only_averages->range_guess, "limited");
  // At least one average is required; extremes alone give no statistics.
  EXPECT_EQ(luma_stats_from_output("TAG:lavfi.signalstats.YMIN=0\nTAG:lavfi.signalstats.YMAX=255\n"), std::nullopt);
  EXPECT_EQ(luma_stats_from_output(""), std::nullopt);
}

TEST(GuessLumaRange, UsesFixedThresholds) {
  // The rows sit on the edges: "full" holds at 4 and 250 but not at 5, "limited" holds at 14 and
  // 240 but not at 13 or 241. Whatever meets neither pair is "borderline".
  const std::vector<std::tuple<std::uint32_t, std::uint32_t, const char*>> rows = {
      {0, 255, "full"},   {4, 250, "full"},         {5, 255, "borderline"}, {14, 241, "borderline"},
      {13, 200, "borderline"}, {14, 240, "limited"}, {16, 235, "limited"},   {0, 1023, "full"},
      {64, 940, "borderline"},
  };
  for (const auto& [low, high, guess] : rows) EXPECT_EQ(guess_luma_range(low, high), guess) << low << " " << high;
}

TEST(GetLumaStats, AnswersTheRecordOrNullThroughTheBridge) {
  TempDir dir;
  make_clip(dir / "limited.mkv", 10, kLimitedRamp, "tv");
  const auto lines = testing::run_bridge({
      R"({"id":1,"cmd":"get_luma_stats","args":{"path":")" + (dir / "limited.mkv").string() + R"("}})",
      R"({"id":2,"cmd":"get_luma_stats","args":{"path":")" + (dir / "missing.mkv").string() + R"("}})",
      R"({"id":3,"cmd":"get_luma_stats","args":{"path":7}})",
  });
  const json measured = testing::answer_for(lines, 1);
  ASSERT_TRUE(measured.contains("ok")) << measured.dump();
  EXPECT_EQ(measured["ok"]["y_min"], 16);
  EXPECT_EQ(measured["ok"]["y_max"], 235);
  EXPECT_EQ(measured["ok"]["range_guess"], "limited");
  // The keys are collected in the order they arrive, so this checks their order and that there are
  // no others.
  std::vector<std::string> keys;
  for (const auto& item : measured["ok"].items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"y_min", "y_max", "y_avg", "range_guess"}));
  // A file that cannot be measured is a successful answer of null, while a path of the wrong type
  // is an error.
  EXPECT_EQ(testing::answer_for(lines, 2), json::parse(R"({"id":2,"ok":null})"));
  EXPECT_TRUE(testing::answer_for(lines, 3).contains("err"));
}

}  // namespace
}  // namespace klarvo
