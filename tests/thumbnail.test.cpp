// Thumbnails with the real tools on clips and frames made here, and with stand-in tools that
// record how they were run.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "media/thumbnail.h"
#include "media/thumbnail_cache.h"
#include "process/process.h"
#include "support/env_guard.h"
#include "support/png_bomb.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

namespace fs = std::filesystem;
using testing::EnvGuard;
using testing::TempDir;

using testing::ffmpeg;

// Made once per program and copied, since every ffmpeg start costs.
void copy_made(const fs::path& path, const std::string& key, const std::function<void(const fs::path&)>& make) {
  // The folder lives until the program ends, so tests share its files. `key` must name everything
  // that shapes the content, because a later call with the same key gets the earlier file whatever
  // its `make` would do.
  static TempDir made;
  const fs::path original = made / key;
  if (!fs::exists(original)) make(original);
  // This form of copy_file throws when the target exists, so a given `path` can be made just once.
  fs::copy_file(original, path);
}

// A two-second clip, dark for its first half second and bright after: a frame from the middle is bright.
void make_clip(const fs::path& path, const std::string& size = "320x240") {
  // The size is part of the key because it changes the content, and the .mkv ending tells ffmpeg
  // which container to write. FFV1 is lossless, so the two brightness levels survive encoding.
  copy_made(path, "clip-" + size + ".mkv", [&](const fs::path& original) {
    ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=" + size + ":r=10:d=2", "-vf",
            "geq=lum='if(lt(T,0.5),20,220)':cb=128:cr=128", "-c:v", "ffv1", original.string()});
  });
}

void make_png(const fs::path& path, const std::string& size) {
  // Equal sizes give identical bytes, so tests that must tell two frames apart give them different
  // sizes.
  copy_made(path, "gray-" + size + ".png", [&](const fs::path& original) {
    ffmpeg({"-f", "lavfi", "-i", "color=c=gray:s=" + size, "-frames:v", "1", "-f", "image2", "-update", "1",
            original.string()});
  });
}

// "codec,width,height" of the first stream, as ffprobe reads the file.
std::string picture(const fs::path& path) {
  // ffprobe's image reader would take a "%" in the name as a pattern.
  TempDir plain;
  fs::copy_file(path, plain / "probe.jpg");
  // ffprobe prints the fields in its own order, codec first, whatever order they are asked for.
  // With p=0 the section name is left out, which gives "mjpeg,160,120".
  auto run = run_capture({"ffprobe", "-v", "error", "-show_entries", "stream=width,height,codec_name", "-of",
                          "csv=p=0", (plain / "probe.jpg").string()});
  // A word in place of a size makes the caller's comparison fail with a readable message.
  if (!run || !run.value().status.success()) return "unreadable";
  std::string out = run.value().out;  // "mjpeg,160,120"
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// A JPEG opens with the marker FF D8, followed by the FF that starts the next marker.
bool starts_as_jpeg(const fs::path& path) { return testing::read_file(path).starts_with("\xFF\xD8\xFF"); }

// Decodes to one gray byte per pixel and averages them, from 0 for black to 255 for white. A
// failed decode gives -1, which is below any real mean and so fails a "brighter than" check.
double mean_luma(const fs::path& image) {
  auto run = run_capture({"ffmpeg", "-v", "error", "-i", image.string(), "-f", "rawvideo", "-pix_fmt", "gray", "pipe:1"});
  if (!run || run.value().out.empty()) return -1;
  double sum = 0;
  // The unsigned type matters: where char is signed, a bright byte such as 220 would be added as
  // -36.
  for (unsigned char c : run.value().out) sum += c;
  return sum / static_cast<double>(run.value().out.size());
}

void set_mtime(const fs::path& path, time_t seconds) {
  // The first entry is the access time and the second the modification time. Zero nanoseconds make
  // two calls with the same `seconds` give exactly the same time.
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  // A failed assertion leaves this helper and marks the test as failed, but the calling test goes
  // on.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Gives each test its own cache folder under `root` and a second platform, `recording`, whose
// tools are scripts that log their runs. Calls without a platform use the real tools. Calls with
// `recording` show which tools were started, and, while the scripts fail, that an answer must have
// come from the cache.
class Thumbnails : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("XDG_CACHE_HOME", (root / "cache").string());
    fs::create_directory(stand_ins);
    // Stand-ins that log their arguments (NUL after each) and fail, or write a JPEG and succeed.
    for (const std::string name : {"ffmpeg", "ffprobe", "sips"}) {
      // "$0" comes first because runs() splits the log at the scripts' own paths. NUL separators
      // keep arguments with spaces or line breaks whole.
      testing::make_executable_script(stand_ins / name, "printf '%s\\0' \"$0\" \"$@\" >> '" + log.string() + "'\nexit 1\n");
    }
    // Starting from the default platform keeps its other fields. `which_program` names a file that
    // does not exist, so a lookup through it cannot lead to the real tools.
    recording = default_platform();
    recording.tool_folders = {stand_ins.string()};
    recording.which_program = (stand_ins / "no-which").string();
    recording.sips_program = (stand_ins / "sips").string();
  }

  // Makes the stand-ins succeed: ffprobe prints `duration`, the others copy a JPEG to their last argument.
  void stand_ins_succeed(const std::string& duration) {
    // A test can call this once at most, since copying made.jpg a second time would throw.
    copy_made(root / "made.jpg", "made.jpg", [](const fs::path& original) {
      ffmpeg({"-f", "lavfi", "-i", "color=c=gray:s=32x16", "-frames:v", "1", "-f", "image2", "-update", "1",
              original.string()});
    });
    const std::string logging = "printf '%s\\0' \"$0\" \"$@\" >> '" + log.string() + "'\n";
    // The empty loop runs over all arguments and leaves the last one, the output path, in `last`.
    const std::string copy_to_last = "for last; do :; done\ncp '" + (root / "made.jpg").string() + "' \"$last\"\n";
    // `duration` is put inside a quoted printf format, so it must hold no quote, percent sign or
    // backslash.
    testing::make_executable_script(stand_ins / "ffprobe", logging + "printf '" + duration + "\\n'\n");
    testing::make_executable_script(stand_ins / "ffmpeg", logging + copy_to_last);
    testing::make_executable_script(stand_ins / "sips", logging + copy_to_last);
  }

  // Each run the stand-ins saw, as its argument vector.
  std::vector<std::vector<std::string>> runs() const {
    std::vector<std::vector<std::string>> out;
    const std::string text = testing::read_file(log);
    std::size_t at = 0;
    while (at < text.size()) {
      // A NUL follows every logged argument, so one is found for each argument, the last included.
      const std::size_t end = text.find('\0', at);
      std::string arg = text.substr(at, end - at);
      if (arg.starts_with(stand_ins.string())) out.emplace_back();
      out.back().push_back(std::move(arg));
      at = end + 1;
    }
    return out;
  }

  // Follows the XDG_CACHE_HOME chosen in SetUp. Tests that point the variable elsewhere spell out
  // their own folder.
  fs::path cache() const { return root / "cache" / "klarvo" / "thumbnails"; }

  // The runs with each last argument that is a hidden ".klarvo-….jpg" in the cache folder written
  // as "HIDDEN": the tools write there and the file is renamed into place afterwards.
  std::vector<std::vector<std::string>> with_hidden_output(std::vector<std::vector<std::string>> all) const {
    for (std::vector<std::string>& run : all) {
      const fs::path last = run.back();
      const std::string name = last.filename().string();
      // A last argument of any other shape stays as it is, so the comparison with the expected run
      // fails and shows it.
      if (last.parent_path() == cache() && name.starts_with(".klarvo-") && name.ends_with(".jpg")) run.back() = "HIDDEN";
    }
    return all;
  }

  // Whether the cache folder holds `thumbnail` and nothing else (no hidden file left behind).
  bool only_file_in_cache(const fs::path& thumbnail) const {
    std::vector<fs::path> found;
    // The iterator throws when the folder does not exist, so a test can ask this only once the
    // cache has been made.
    for (const auto& entry : fs::directory_iterator(cache())) found.push_back(entry.path());
    return found == std::vector<fs::path>{thumbnail};
  }

  // `root` must be declared before `stand_ins` and `log`, because members are initialised in this
  // order and both are built from it.
  TempDir root;
  EnvGuard env;
  fs::path stand_ins = root / "stand-ins";
  fs::path log = root / "runs.log";
  Platform recording;
};

TEST_F(Thumbnails, AVideoGivesA160WideJpegOfItsMiddleFrame) {
  const fs::path clip = root / "klipp.mkv";
  make_clip(clip);
  const std::optional<std::string> thumbnail = extract_thumbnail(clip);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(fs::path(*thumbnail), thumbnail_path_for(clip));
  EXPECT_EQ(fs::path(*thumbnail).parent_path(), cache());
  EXPECT_TRUE(starts_as_jpeg(*thumbnail));
  // The clip is 320x240, so a width of 160 gives a height of 160 * 240 / 320 = 120.
  EXPECT_EQ(picture(*thumbnail), "mjpeg,160,120");
  // The source's luma is 20 in the dark part and 220 in the bright one, so 150 separates them
  // clearly.
  EXPECT_GT(mean_luma(*thumbnail), 150);  // taken at 1.00 s, not from the dark start
}

TEST_F(Thumbnails, ACacheHitRunsNoToolAndAChangedSourceGetsANewFile) {
  const fs::path clip = root / "klipp.mkv";
  make_clip(clip);
  // A fixed whole second makes the one-second step below a sure change, however fast the test
  // runs.
  set_mtime(clip, 1700000000);
  const std::optional<std::string> first = extract_thumbnail(clip);
  ASSERT_TRUE(first);

  // The recording stand-ins fail, so only a hit can answer.
  EXPECT_EQ(extract_thumbnail(clip, recording), first);
  EXPECT_EQ(thumbnail_for(clip, recording), first);
  EXPECT_FALSE(fs::exists(log));

  set_mtime(clip, 1700000001);  // touched
  EXPECT_EQ(extract_thumbnail(clip, recording), std::nullopt);
  // Two runs mean that ffmpeg is still tried after ffprobe has failed.
  EXPECT_EQ(runs().size(), 2u);  // ffprobe, then ffmpeg
  const std::optional<std::string> touched = extract_thumbnail(clip);
  ASSERT_TRUE(touched);
  EXPECT_NE(touched, first);

  { std::ofstream(clip, std::ios::app) << "x"; }  // resized within the same second
  // Appending moved the modification time. Setting it back leaves the size as the difference that
  // must lead to a new entry.
  set_mtime(clip, 1700000001);
  const std::optional<std::string> resized = extract_thumbnail(clip);
  ASSERT_TRUE(resized);
  EXPECT_NE(resized, touched);
  // A new entry does not remove the ones made for earlier states of the source.
  for (const auto& kept : {first, touched, resized}) EXPECT_TRUE(fs::exists(*kept));
}

TEST_F(Thumbnails, AnEmptyCacheFileIsMadeAgainAndAFailedToolLeavesNone) {
  const fs::path clip = root / "klipp.mkv";
  make_clip(clip);
  fs::create_directories(cache());
  const fs::path entry = thumbnail_path_for(clip);
  testing::write_file(entry, "");  // what an interrupted write leaves

  // The entry exists, so an answer here would mean that an empty file counted as a hit.
  EXPECT_EQ(extract_thumbnail(clip, recording), std::nullopt);  // the failing stand-ins are asked
  EXPECT_EQ(runs().size(), 2u);
  // The failed run leaves the empty entry in place and no hidden output beside it.
  EXPECT_TRUE(only_file_in_cache(entry));

  const std::optional<std::string> made = extract_thumbnail(clip);
  ASSERT_TRUE(made);
  EXPECT_EQ(fs::path(*made), entry);
  EXPECT_TRUE(starts_as_jpeg(entry));
  EXPECT_TRUE(only_file_in_cache(entry));
}

TEST(ThumbnailSeekPosition, IsHalfTheDurationWithTwoDecimalsElseOne) {
  // Half of 12.5 is 6.25, and half of 1.004 is 0.502, cut to "0.50". Half of 0.01 is 0.005, which
  // a double holds slightly above the midpoint, so it rounds to "0.01". Output that is not a
  // single positive number gives a plain "1" without decimals.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"12.5\n", "6.25"}, {"7", "3.50"}, {" 1.004 \n", "0.50"}, {"0.01", "0.01"}, {"3600", "1800.00"},
      {"", "1"},         {"N/A\n", "1"}, {"0", "1"},            {"-4", "1"},     {"nan", "1"},
      {"2 3", "1"},
  };
  for (const auto& [output, position] : rows) EXPECT_EQ(thumbnail_seek_position(output), position) << output;
}

TEST_F(Thumbnails, RunsFfprobeThenFfmpegWithTheseArguments) {
  // A duration that is no number leads to the fallback position, hence "-ss", "1" in the expected
  // run below.
  stand_ins_succeed("N/A");
  // The space shows that the path travels as one argument, not through a shell that would split
  // it.
  const fs::path clip = root / "a clip.gif";
  testing::write_file(clip, "GIF89a");
  const std::optional<std::string> thumbnail = thumbnail_for(clip, recording);  // GIF goes the video way
  ASSERT_TRUE(thumbnail);
  const std::string out = thumbnail_path_for(clip).string();
  const std::vector<std::vector<std::string>> expected = {
      {(stand_ins / "ffprobe").string(), "-v", "error", "-show_entries", "format=duration", "-of",
       "default=nokey=1:noprint_wrappers=1", clip.string()},
      {(stand_ins / "ffmpeg").string(), "-y", "-v", "error", "-ss", "1", "-i", clip.string(), "-frames:v", "1", "-vf",
       "scale=160:-1", "-q:v", "4", "-update", "1", "HIDDEN"},
  };
  // The hidden name is replaced first because the expected list cannot know the part of it that
  // varies.
  EXPECT_EQ(with_hidden_output(runs()), expected);
  EXPECT_EQ(*thumbnail, out);
  EXPECT_TRUE(only_file_in_cache(out));
}

TEST_F(Thumbnails, StillImageExtensionsGoToTheImageTool) {
  stand_ins_succeed("4");
  // The mixed upper and lower case shows that the extension's case does not affect the choice of
  // tool.
  for (const std::string name : {"a.WEBP", "b.png", "c.jpg", "d.tif", "e.jpeg", "f.tiff", "g.heic", "h.HEIF"}) {
    SCOPED_TRACE(name);
    // Clearing the log leaves just this name's runs in it. Removing a log that does not exist yet
    // is no error.
    fs::remove(log);
    const fs::path image = root / name;
    // The content is merely the name, not a picture, so the extension alone must decide.
    testing::write_file(image, name);
    const std::optional<std::string> thumbnail = thumbnail_for(image, recording);
    ASSERT_TRUE(thumbnail);
    const std::vector<std::vector<std::string>> expected = {{(stand_ins / "sips").string(), "-s", "format", "jpeg",
                                                             "-Z", "160", "--allowPartial", image.string(), "--out",
                                                             "HIDDEN"}};
    EXPECT_EQ(with_hidden_output(runs()), expected);
    EXPECT_EQ(*thumbnail, thumbnail_path_for(image).string());
  }
  // ".png" belongs here because std::filesystem treats a name with just a leading dot as having no
  // extension.
  for (const std::string name : {"noext", "x.mov", ".png", "y.gif"}) {
    SCOPED_TRACE(name);
    fs::remove(log);
    testing::write_file(root / name, name);
    ASSERT_TRUE(thumbnail_for(root / name, recording));
    // Stops before front() is called on an empty list, which would be undefined.
    ASSERT_FALSE(runs().empty());
    EXPECT_EQ(runs().front().front(), (stand_ins / "ffprobe").string());
  }
}

TEST_F(Thumbnails, FailingToolsOrAnUnwritableCacheGiveNothing) {
  testing::write_file(root / "a.mov", "x");
  testing::write_file(root / "b.png", "x");
  EXPECT_EQ(thumbnail_for(root / "a.mov", recording), std::nullopt);
  EXPECT_EQ(thumbnail_for(root / "b.png", recording), std::nullopt);
  // The video accounts for two runs, ffprobe and ffmpeg, and the picture for one, sips.
  EXPECT_EQ(runs().size(), 3u);

  stand_ins_succeed("4");
  testing::write_file(root / "file", "");
  env.set("XDG_CACHE_HOME", (root / "file").string());  // the cache folder cannot be made
  EXPECT_EQ(thumbnail_for(root / "a.mov"), std::nullopt);
  Platform missing = recording;
  missing.sips_program = (root / "no-sips").string();
  EXPECT_EQ(thumbnail_for(root / "b.png", missing), std::nullopt);
}

TEST_F(Thumbnails, APngSequenceUsesItsFirstFrame) {
  const fs::path frames = root / "frames";
  fs::create_directory(frames);
  // The first frame alone is twice as wide as it is high, so 160x80 below proves which one was
  // used; a square frame would give 160x160. Starting at 7 shows that a sequence need not begin at
  // 0 or 1.
  make_png(frames / "frame_0007.png", "64x32");
  for (const std::string name : {"frame_0008.png", "frame_0009.png"}) make_png(frames / name, "32x32");
  const std::optional<std::string> thumbnail = thumbnail_for(frames);
  ASSERT_TRUE(thumbnail);
  // The entry belongs to the first frame's path, not to the folder's.
  EXPECT_EQ(fs::path(*thumbnail), thumbnail_path_for(frames / "frame_0007.png"));
  EXPECT_TRUE(starts_as_jpeg(*thumbnail));
  EXPECT_EQ(picture(*thumbnail), "mjpeg,160,80");
  EXPECT_EQ(thumbnail_for(frames, recording), thumbnail);  // a hit
  EXPECT_FALSE(fs::exists(log));
}

TEST_F(Thumbnails, FramePathsWithPercentSignsAreReadLiterally) {
  // "%d" would make ffmpeg's image reader open shot1_0001.png, the 32x32 decoy, instead.
  for (const std::string folder : {"100%", "take %d"}) {
    SCOPED_TRACE(folder);
    const fs::path frames = root / folder;
    fs::create_directory(frames);
    // The real frames are 4:3 and give 160x120, while the square decoy would give 160x160.
    for (const std::string name : {"shot%d_0001.png", "shot%d_0002.png"}) make_png(frames / name, "64x48");
    make_png(frames / "shot1_0001.png", "32x32");
    const std::optional<std::string> thumbnail = thumbnail_for(frames);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(fs::path(*thumbnail), thumbnail_path_for(frames / "shot%d_0001.png"));
    EXPECT_EQ(picture(*thumbnail), "mjpeg,160,120");
  }
}

TEST_F(Thumbnails, NoSequenceOrAMissingFirstFrameGivesNothingAndMakesNoFolder) {
  const fs::path upper = root / "upper";
  fs::create_directory(upper);
  for (const std::string name : {"IMG_0001.PNG", "IMG_0002.PNG"}) make_png(upper / name, "16x16");
  // The sequence is described with ".png" while the files end in ".PNG", so on a case-sensitive
  // file system its first frame is not there.
  EXPECT_EQ(extract_png_seq_thumbnail({upper, "IMG_", 4, 1, 2, ".png"}, recording), std::nullopt);
  const fs::path single = root / "single";
  fs::create_directory(single);
  make_png(single / "frame_0001.png", "16x16");
  // One numbered frame does not make a sequence.
  EXPECT_EQ(thumbnail_for(single, recording), std::nullopt);
  EXPECT_FALSE(fs::exists(log));
  // The cache folder must not appear before there is a source to make a thumbnail from.
  EXPECT_FALSE(fs::exists(root / "cache"));
}

TEST_F(Thumbnails, UpperCaseFramesAreOpenedAsTheyAreSpelt) {
  const fs::path upper = root / "upper";
  fs::create_directory(upper);
  for (const std::string name : {"IMG_0001.PNG", "IMG_0002.PNG"}) make_png(upper / name, "64x48");
  const std::optional<std::string> thumbnail = thumbnail_for(upper);
  ASSERT_TRUE(thumbnail);
  // The lookup keeps the upper-case ending; a path rebuilt with ".png" would belong to another
  // entry.
  EXPECT_EQ(fs::path(*thumbnail), thumbnail_path_for(upper / "IMG_0001.PNG"));
}

TEST_F(Thumbnails, APercentSignInTheCacheFolderDoesNotRedirectTheFile) {
  env.set("XDG_CACHE_HOME", (root / "c%d").string());
  // This folder must exist, or a wrongly expanded path would fail to write rather than leave the
  // file here for the check at the end to find.
  fs::create_directories(root / "c1" / "klarvo" / "thumbnails");  // where a pattern would point
  const fs::path clip = root / "klipp.mkv";
  make_clip(clip, "64x48");
  const std::optional<std::string> thumbnail = extract_thumbnail(clip);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(fs::path(*thumbnail).parent_path(), root / "c%d" / "klarvo" / "thumbnails");
  EXPECT_EQ(picture(*thumbnail), "mjpeg,160,120");
  EXPECT_TRUE(fs::is_empty(root / "c1" / "klarvo" / "thumbnails"));
}

TEST_F(Thumbnails, WithoutHomeTheCacheIsUnderTmp) {
  // Both variables must go, since either one could lead to another cache folder.
  env.unset("XDG_CACHE_HOME");
  env.unset("HOME");
  const fs::path clip = root / "klipp.mkv";
  make_clip(clip, "64x48");
  const std::optional<std::string> thumbnail = extract_thumbnail(clip);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(fs::path(*thumbnail).parent_path(), fs::path("/tmp/.cache/klarvo/thumbnails"));
  EXPECT_EQ(picture(*thumbnail), "mjpeg,160,120");
  // This entry lies outside `root`, so the temporary folder's cleanup would not take it.
  fs::remove(*thumbnail);
}

TEST_F(Thumbnails, TheImageToolMakesARealJpeg) {
  if (!fs::exists(default_platform().sips_program)) GTEST_SKIP() << "klarvo-sips is not built yet";
  const fs::path image = root / "ros.WEBP";
  fs::copy_file(testing::fixture("image/goimage_yellow_rose.lossless.webp"), image);  // 400x301
  const std::optional<std::string> thumbnail = thumbnail_for(image);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(fs::path(*thumbnail), thumbnail_path_for(image));
  EXPECT_TRUE(starts_as_jpeg(*thumbnail));
  // The height is 301 * 160 / 400 = 120.4, rounded to 120.
  EXPECT_EQ(picture(*thumbnail), "mjpeg,160,120");
  fs::copy_file(testing::fixture("image/libjpeg-turbo_monkey16.png"), root / "tall.png");  // 149x227
  // The assertion comes first because the next line dereferences the answer unchecked. In a
  // picture higher than wide the height gets the 160, and the width becomes 149 * 160 / 227 = 105.
  ASSERT_TRUE(thumbnail_for(root / "tall.png"));
  EXPECT_EQ(picture(*thumbnail_for(root / "tall.png")), "mjpeg,105,160");
  EXPECT_EQ(thumbnail_for(root / "missing.png"), std::nullopt);
}

TEST_F(Thumbnails, ACutShortPictureStillGetsAPreview) {
  if (!fs::exists(default_platform().sips_program)) GTEST_SKIP() << "klarvo-sips is not built yet";
  const std::string whole = testing::read_file(testing::fixture("image/androidx_media3test.png"));  // 304x84
  // Keeps the first three tenths of the bytes, enough for the header with the picture's full size.
  // The expected shape comes from that size: 84 * 160 / 304 = 44.2, so 44 high.
  testing::write_file(root / "cut.png", whole.substr(0, whole.size() * 3 / 10));
  fs::copy_file(testing::fixture("image/pillow_truncated_jpeg.jpg"), root / "truncated.jpg");  // 100x100
  const std::optional<std::string> png = thumbnail_for(root / "cut.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(picture(*png), "mjpeg,160,44");
  const std::optional<std::string> jpeg = thumbnail_for(root / "truncated.jpg");
  ASSERT_TRUE(jpeg);
  // A picture smaller than 160 keeps its size here, unlike the small clips and frames above, which
  // are enlarged.
  EXPECT_EQ(picture(*jpeg), "mjpeg,100,100");
}

TEST_F(Thumbnails, TheImageToolRefusesADecompressionBomb) {
  if (!fs::exists(default_platform().sips_program)) GTEST_SKIP() << "klarvo-sips is not built yet";
  testing::write_file(root / "bomb.png", testing::png_bomb(65536, 65536));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(thumbnail_for(root / "bomb.png"), std::nullopt);
  // The tool's own time and memory are measured in its tests; on a busy machine this bound only
  // tells refusing from decoding four gigapixels.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The folder itself was made, but the refused run left neither an entry nor a hidden file in it.
  EXPECT_TRUE(fs::is_empty(cache()));
}

// Each kind at a size other than the default: the longer side is the size, the shape is kept, and
// the entry is one of its own beside the default's.
TEST_F(Thumbnails, AskedSizesBoundTheLongerSideAndAreCachedApart) {
  if (!fs::exists(default_platform().sips_program)) GTEST_SKIP() << "klarvo-sips is not built yet";
  make_clip(root / "wide.mkv");
  make_clip(root / "tall.mkv", "48x64");
  fs::copy_file(testing::fixture("image/libjpeg-turbo_monkey16.png"), root / "tall.png");  // 149x227
  fs::create_directory(root / "frames");
  make_png(root / "frames" / "f_0001.png", "64x32");
  make_png(root / "frames" / "f_0002.png", "64x32");
  struct Case {
    // `cached_as` differs from `source` for a folder of frames, whose entry is kept under its
    // first frame.
    fs::path source, cached_as;
    int size;
    std::string picture;
  };
  // The longer side takes the asked size and the other follows: 48x64 at 80 is enlarged to 60x80.
  // For 149x227 the width is 52.5 at 80 and 10.5 at 16, each slightly above the half, so they
  // round up to 53 and 11.
  const std::vector<Case> cases = {
      {root / "wide.mkv", root / "wide.mkv", 80, "mjpeg,80,60"},
      {root / "tall.mkv", root / "tall.mkv", 80, "mjpeg,60,80"},
      {root / "tall.png", root / "tall.png", 80, "mjpeg,53,80"},
      {root / "tall.png", root / "tall.png", 16, "mjpeg,11,16"},
      {root / "frames", root / "frames" / "f_0001.png", 512, "mjpeg,512,256"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.string() + " at " + std::to_string(c.size));
    const std::optional<std::string> thumbnail = thumbnail_for(c.source, default_platform(), c.size);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(fs::path(*thumbnail), thumbnail_path_for(c.cached_as, c.size));
    // With a shared entry, a thumbnail of one size could be returned for a request for another.
    EXPECT_NE(fs::path(*thumbnail), thumbnail_path_for(c.cached_as));
    EXPECT_EQ(picture(*thumbnail), c.picture);
    EXPECT_EQ(thumbnail_for(c.source, recording, c.size), thumbnail);  // a hit runs no tool
  }
  EXPECT_FALSE(fs::exists(log));
  // The default size still gives its own picture after two other sizes of the same source have
  // been cached.
  EXPECT_EQ(picture(*thumbnail_for(root / "tall.png")), "mjpeg,105,160");
}

TEST(ThumbnailSize, IsValidWithinItsBounds) {
  // Both ends, 16 and 512, are allowed, and their neighbours 15 and 513 are refused.
  for (const long long size : {16LL, 80LL, 160LL, 512LL}) EXPECT_TRUE(valid_thumbnail_size(size)) << size;
  for (const long long size : {-1LL, 0LL, 15LL, 513LL, 1LL << 40}) EXPECT_FALSE(valid_thumbnail_size(size)) << size;
}

TEST(GetThumbnail, TakesASizeWithinBoundsAndRefusesOthersWithoutMakingAnything) {
  TempDir root;
  const fs::path clip = root / "klipp.mkv";
  make_clip(clip);
  // Opens the `args` object without closing it, so that each request can add its own size and end
  // both objects with "}}". The path goes in unescaped and must hold no quote or backslash.
  const std::string path = R"({"path":")" + clip.string() + R"(")";
  const auto lines = testing::run_bridge(
      {R"({"id":1,"cmd":"get_thumbnail","args":)" + path + R"(,"size":80}})",
       R"({"id":2,"cmd":"get_thumbnail","args":)" + path + R"(,"size":null}})",
       R"({"id":3,"cmd":"get_thumbnail","args":)" + path + R"(,"size":15}})",
       R"({"id":4,"cmd":"get_thumbnail","args":)" + path + R"(,"size":513}})",
       R"({"id":5,"cmd":"get_thumbnail","args":)" + path + R"(,"size":"80"}})",
       R"({"id":6,"cmd":"get_thumbnail","args":)" + path + R"(,"size":80.5}})"},
      {"XDG_CACHE_HOME=" + (root / "cache").string()});
  const json small = testing::answer_for(lines, 1);
  ASSERT_TRUE(small.contains("ok") && small["ok"].is_string()) << small.dump();
  EXPECT_EQ(picture(small["ok"].get<std::string>()), "mjpeg,80,60");
  // A null size counts as no size and gives the default of 160.
  const json plain = testing::answer_for(lines, 2);
  ASSERT_TRUE(plain.contains("ok") && plain["ok"].is_string()) << plain.dump();
  EXPECT_EQ(picture(plain["ok"].get<std::string>()), "mjpeg,160,120");
  // The four are below the range, above it, a string, and a number that is not whole.
  for (const int refused : {3, 4, 5, 6}) {
    const json answer = testing::answer_for(lines, refused);
    ASSERT_TRUE(answer.contains("err")) << answer.dump();
    // The error must mention the size, so that a request refused for some other reason does not
    // pass.
    EXPECT_NE(answer["err"].dump().find("size"), std::string::npos) << answer.dump();
  }
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root / "cache" / "klarvo" / "thumbnails")) ++entries;
  // Requests 1 and 2 made one entry each, and the refused ones added none.
  EXPECT_EQ(entries, 2u);
}

TEST(GetThumbnail, AnswersAPathOrNullThroughTheBridge) {
  TempDir root;
  const fs::path clip = root / "klipp.mkv";
  make_clip(clip, "64x48");
  const auto lines = testing::run_bridge(
      {R"({"id":1,"cmd":"get_thumbnail","args":{"path":")" + clip.string() + R"("}})",
       R"({"id":2,"cmd":"get_thumbnail","args":{"path":")" + (root / "missing.mov").string() + R"("}})",
       R"({"id":3,"cmd":"get_thumbnail","args":{"path":")" + root.path().string() + R"("}})",
       R"({"id":4,"cmd":"get_thumbnail","args":{}})"},
      {"XDG_CACHE_HOME=" + (root / "cache").string()});
  // The answer is the path of a file that exists, not the picture's data.
  const json made = testing::answer_for(lines, 1);
  ASSERT_TRUE(made.contains("ok") && made["ok"].is_string()) << made.dump();
  EXPECT_EQ(fs::path(made["ok"].get<std::string>()).parent_path(), root / "cache" / "klarvo" / "thumbnails");
  EXPECT_TRUE(fs::exists(made["ok"].get<std::string>()));
  // A missing file, like a folder without a frame sequence, is a normal answer of null. An error
  // is kept for a request without the path it needs.
  EXPECT_EQ(testing::answer_for(lines, 2), json::parse(R"({"id":2,"ok":null})"));
  EXPECT_EQ(testing::answer_for(lines, 3), json::parse(R"({"id":3,"ok":null})"));
  EXPECT_TRUE(testing::answer_for(lines, 4).contains("err"));
}

}  // namespace
}  // namespace klarvo
