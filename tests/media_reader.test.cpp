// Reading a file's streams inside klarvo answers as ffprobe does, and leaves to ffprobe whatever it
// cannot read.
#include "runner/media_reader.h"

#include <gtest/gtest.h>

#include "presets.h"
#include "runner/video_job.h"
#include "support/env_guard.h"
#include "support/recording_app.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

using namespace klarvo::testing;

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
  testing::write_file(dir / "header.mp4", testing::read_file(dir / "both.mp4").substr(0, 300));
  testing::write_file(dir / "text.mp4", "no media here\n");
  std::vector<fs::path> files = {dir / "both.mp4", dir / "sound.mp4", dir / "sound.mp3", dir / "header.mp4",
                                 dir / "text.mp4", dir / "missing.mp4"};
  for (const auto& entry : fs::directory_iterator(testing::fixtures_dir() / "video")) files.push_back(entry.path());
  for (const fs::path& file : files) {
    const std::optional<MediaStreams> read = read_media_streams(file.string(), nullptr);
    const auto probed = probe_media_streams(file.string());
    EXPECT_EQ(read.has_value(), probed.ok()) << file;
    if (read && probed) expect_same(*read, probed.value(), file.filename().string());
  }
  EXPECT_FALSE(read_media_streams((dir / "header.mp4").string(), nullptr));
  EXPECT_FALSE(read_media_streams((dir / "text.mp4").string(), nullptr));
}

TEST(MediaReader, StoppedOrWithoutItsModuleAnswersNothing) {
  const std::string clip = testing::fixture("video/androidx_sample.mp4").string();
  auto stop = std::make_shared<StopSignal>();
  stop->raise();
  EXPECT_FALSE(read_media_streams(clip, stop));
  Platform without = default_platform();
  without.media_reader_module = (testing::bin_dir() / "no-such-module.so").string();
  EXPECT_FALSE(read_media_streams(clip, nullptr, without));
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
  EXPECT_TRUE(result.ok) << result.message;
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
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"video_qt_color_fix", "kunde inte verifiera utfilen: kunde inte starta ffprobe: No such file or directory (os error 2)"},
      {"video_h264_mp4", "klar"},
  };
  for (const auto& [preset, message] : cases) {
    klarvo::testing::RecordingApp app;
    const JobResult result = run_video(app, preset, (dir / "clip.mp4").string(), find_preset(preset).value(), {}, platform);
    EXPECT_EQ(result.message, message) << preset;
  }
}

}  // namespace
}  // namespace klarvo
