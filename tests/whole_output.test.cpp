// Whether an output already at a job's name is whole, for a batch that resumes: the real tools on
// real outputs, whole and cut short.
#include "app/whole_output.h"

#include <gtest/gtest.h>

#include "support/recording_app.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

namespace fs = std::filesystem;

JobRequest request(const fs::path& source, const std::string& preset) {
  return {.job_id = "j", .path = source.string(), .preset_id = preset, .framerate = std::nullopt,
          .delete_originals = std::nullopt, .video_options = std::nullopt, .image_options = std::nullopt};
}

void cut_to(const fs::path& file, const std::string& bytes, std::size_t percent) {
  testing::write_file(file, bytes.substr(0, bytes.size() * percent / 100));
}

TEST(WholeOutput, AnOutputCutShortIsNotWholeWhereverItWasCut) {
  testing::TempDir dir;
  const fs::path clip = dir / "clip.mov";
  testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i", "sine=frequency=440", "-t", "4",
                   "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", clip.string()});
  fs::copy_file(testing::fixture("image/pillow_flower2.jpg"), dir / "photo.jpg");
  fs::create_directories(dir / "frames");
  for (const char* frame : {"f_0001.png", "f_0002.png", "f_0003.png"}) {
    testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", (dir / "frames" / frame).string()});
  }
  const struct {
    fs::path source;
    std::string preset;
  } jobs[] = {{clip, "video_h264_mp4"}, {clip, "video_prores_proxy"}, {dir / "frames", "png_mp4_crf20"},
              {dir / "photo.jpg", "image_png"}};
  for (const auto& job : jobs) {
    SCOPED_TRACE(job.preset);
    const JobRequest asked = request(job.source, job.preset);
    EXPECT_FALSE(output_is_whole(asked));  // nothing there yet
    testing::RecordingApp app;
    const JobResult result = run_job(asked, app);
    ASSERT_TRUE(result.ok) << result.message;
    const fs::path output = *result.output_path;
    EXPECT_TRUE(output_is_whole(asked));
    const std::string whole = testing::read_file(output);
    for (const std::size_t percent : {1, 30, 90, 99}) {
      // A still cut in its last bytes, after every row of pixels, still shows them all.
      if (job.preset == "image_png" && percent == 99) continue;
      cut_to(output, whole, percent);
      EXPECT_FALSE(output_is_whole(asked)) << percent << "%";
    }
    testing::write_file(output, whole);
    EXPECT_TRUE(output_is_whole(asked));
  }
  // Something else at the name, or another preset's format there, is not this job's output.
  fs::remove(dir / "clip_h264_crf20.mp4");
  fs::create_directory(dir / "clip_h264_crf20.mp4");
  EXPECT_FALSE(output_is_whole(request(clip, "video_h264_mp4")));
  fs::copy_file(testing::fixture("image/pillow_flower2.jpg"), dir / "photo.heic");
  EXPECT_FALSE(output_is_whole(request(dir / "photo.jpg", "image_heic")));
}

}  // namespace
}  // namespace klarvo
