// Reading a file's streams inside klarvo answers as ffprobe does, and leaves to ffprobe whatever it
// cannot read.
#include "media/media_reader.h"

#include <gtest/gtest.h>

#include "jobs/video_job.h"
#include "presets.h"
#include "support/env_guard.h"
#include "support/recording_app.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

using namespace klarvo::testing;

// Holds the in-process stream reader to ffprobe's answers, using generated clips and the video
// fixtures. A full read must succeed exactly when ffprobe does and agree on the fields compared
// here, while a header-only read may know less but must not contradict it. Further tests cover a
// raised stop signal and an absent reader module, which both give an empty answer. The last two
// run whole video jobs to see which of the two checks the output.
void expect_same(const MediaStreams& read, const MediaStreams& probed, const std::string& name) {
  SCOPED_TRACE(name);
  EXPECT_EQ(read.video, probed.video);
  EXPECT_EQ(read.audio, probed.audio);
  EXPECT_EQ(read.duration, probed.duration);
  EXPECT_EQ(read.video_duration, probed.video_duration);
  EXPECT_EQ(read.audio_duration, probed.audio_duration);
  EXPECT_EQ(read.width, probed.width);
  EXPECT_EQ(read.height, probed.height);
  EXPECT_EQ(read.frame_count, probed.frame_count);
}

TEST(MediaReader, AnswersAsFfprobeOrNotAtAll) {
  TempDir dir;
  testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
                   "sine=duration=2", "-c:v", "libx264", "-c:a", "aac", "-shortest", (dir / "both.mp4").string()});
  testing::ffmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac", (dir / "sound.mp4").string()});
  testing::ffmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "libmp3lame", (dir / "sound.mp3").string()});
  // The first 300 bytes keep the start of the container but cut off the rest, so the file looks
  // like an MP4 yet cannot be read.
  testing::write_file(dir / "header.mp4", testing::read_file(dir / "both.mp4").substr(0, 300));
  testing::write_file(dir / "text.mp4", "no media here\n");
  std::vector<fs::path> files = {dir / "both.mp4", dir / "sound.mp4", dir / "sound.mp3", dir / "header.mp4",
                                 dir / "text.mp4", dir / "missing.mp4"};
  // Every file in the video fixtures joins the comparison, so a new fixture there is covered
  // without being listed.
  for (const auto& entry : fs::directory_iterator(testing::fixtures_dir() / "video")) files.push_back(entry.path());
  for (const fs::path& file : files) {
    // The null argument means no stop signal; the stop test passes a raised one in its place.
    const std::optional<MediaStreams> read = read_media_streams(file.string(), nullptr);
    const auto probed = probe_media_streams(file.string());
    // Checked in both directions: the reader may neither answer where ffprobe fails nor stay
    // silent where it succeeds.
    EXPECT_EQ(read.has_value(), probed.ok()) << file;
    if (read && probed) expect_same(*read, probed.value(), file.filename().string());
  }
  // The comparison above would also pass if both readers accepted these files, so their refusal is
  // stated outright.
  EXPECT_FALSE(read_media_streams((dir / "header.mp4").string(), nullptr));
  EXPECT_FALSE(read_media_streams((dir / "text.mp4").string(), nullptr));
}

// What the header alone says may fall short of ffprobe's answer, never go beyond it: no stream
// ffprobe does not find, and the container's length as ffprobe gives it.
TEST(MediaReader, AHeaderSaysNoMoreThanFfprobe) {
  TempDir dir;
  // The faststart flag moves the MP4 index ahead of the media data, where a header-only read can
  // find it.
  testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
                   "sine=duration=2", "-c:v", "libx264", "-c:a", "aac", "-shortest", "-movflags", "+faststart",
                   (dir / "both.mp4").string()});
  // The other files are made from both.mp4, so that one has to be written first.
  testing::ffmpeg({"-i", (dir / "both.mp4").string(), "-c:v", "prores_ks", "-profile:v", "0", "-c:a", "pcm_s16le",
                   (dir / "both.mov").string()});
  testing::ffmpeg({"-i", (dir / "both.mp4").string(), "-vn", "-c:a", "pcm_s16le", (dir / "sound.wav").string()});
  testing::ffmpeg({"-i", (dir / "both.mp4").string(), "-vn", "-c:a", "libmp3lame", (dir / "sound.mp3").string()});
  std::vector<fs::path> files = {dir / "both.mp4", dir / "both.mov", dir / "sound.wav", dir / "sound.mp3"};
  for (const auto& entry : fs::directory_iterator(testing::fixtures_dir() / "video")) files.push_back(entry.path());
  int answered = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::optional<MediaStreams> header =
        read_media_streams(file.string(), nullptr, default_platform(), MediaReading::kContainerHeader);
    const auto probed = probe_media_streams(file.string());
    // No answer from the header is allowed here; the count after the loop makes sure it does not
    // become the rule.
    if (!header) continue;
    // Once the header has given an answer, a failing ffprobe is an error, since the header would
    // then be claiming more.
    ASSERT_TRUE(probed.ok());
    answered += 1;
    // Less-or-equal lets the header miss a stream but fails when it reports one ffprobe does not.
    EXPECT_LE(header->video, probed.value().video);
    EXPECT_LE(header->audio, probed.value().audio);
    // The length may be absent, but if given it must equal ffprobe's.
    if (header->duration) {
      EXPECT_EQ(header->duration, probed.value().duration);
    }
  }
  // A reader that never answered would skip every check in the loop and pass; at least 11 files
  // must have been answered.
  EXPECT_GT(answered, 10);
  // For these two generated files a partial answer is not enough: both streams and the length must
  // come from the header alone.
  for (const char* name : {"both.mp4", "both.mov"}) {
    const auto header = read_media_streams((dir / name).string(), nullptr, default_platform(),
                                           MediaReading::kContainerHeader);
    ASSERT_TRUE(header) << name;
    EXPECT_TRUE(header->video && header->audio && header->duration) << name;
  }
}

TEST(MediaReader, StoppedOrWithoutItsModuleAnswersNothing) {
  const std::string clip = testing::fixture("video/androidx_sample.mp4").string();
  auto stop = std::make_shared<StopSignal>();
  // The signal is raised before the read starts, so the outcome does not depend on timing.
  stop->raise();
  EXPECT_FALSE(read_media_streams(clip, stop));
  Platform without = default_platform();
  // Names a module file that does not exist, so loading it must fail without bringing down the
  // caller.
  without.media_reader_module = (testing::bin_dir() / "no-such-module.so").string();
  EXPECT_FALSE(read_media_streams(clip, nullptr, without));
  // The same clip is read normally here, which shows that the two empty answers came from the
  // signal and the module, not from the file.
  EXPECT_TRUE(read_media_streams(clip, nullptr));
}

// Without the module a job's output is checked by ffprobe, as it always could be.
TEST(MediaReader, AJobWithoutTheModuleIsCheckedByFfprobe) {
  TempDir dir;
  testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1", "-c:v", "libx264",
                   (dir / "clip.mp4").string()});
  Platform without = default_platform();
  without.media_reader_module.clear();
  klarvo::testing::RecordingApp app;
  const JobResult result =
      run_video(app, "j", (dir / "clip.mp4").string(), find_preset("video_h264_mp4").value(), {}, without);
  // On failure the job's own message is printed, which tells an encoding error from a failed
  // check.
  EXPECT_TRUE(result.ok) << result.message;
  // The output is written beside the source, named after it with the preset's suffix added.
  EXPECT_TRUE(fs::exists(dir / "clip_h264_crf20.mp4"));
}

// A stream copied from the source is as untrusted as the source: only ffprobe, in a process of its
// own, reads such an output. Here there is no ffprobe, so the copy cannot be checked at all.
TEST(MediaReader, AnOutputWithACopiedStreamIsLeftToFfprobe) {
  TempDir dir;
  testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1", "-c:v", "libx264",
                   (dir / "clip.mp4").string()});
  testing::EnvGuard env;
  const Platform platform = platform_without_ffprobe(dir / "tools", env);
  // The first preset must fail at the check because ffprobe cannot be started. The second must
  // still finish with "klar", which shows that its output is verified without ffprobe and that the
  // missing tool alone does not stop a job.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"video_qt_color_fix", "kunde inte verifiera utfilen: kunde inte starta ffprobe: No such file or directory (os error 2)"},
      {"video_h264_mp4", "klar"},
  };
  for (const auto& [preset, message] : cases) {
    klarvo::testing::RecordingApp app;
    // Both presets run on the same source and platform, so only the preset can account for the
    // different messages.
    const JobResult result = run_video(app, preset, (dir / "clip.mp4").string(), find_preset(preset).value(), {}, platform);
    EXPECT_EQ(result.message, message) << preset;
  }
}

}  // namespace
}  // namespace klarvo
