// Classifying dropped paths, with the real probes behind each kind.
#include <gtest/gtest.h>

#include "app/drop_analysis.h"
#include "process/process.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

json analysed(const std::string& path) { return write_value(analyze_path_sync(path)); }

json expected(const std::string& path, const std::string& kind, const std::string& label, json png_count = nullptr,
              json width = nullptr, json height = nullptr, json has_audio = nullptr) {
  return {{"path", path}, {"kind", kind},     {"label", label},        {"png_count", png_count},
          {"width", width}, {"height", height}, {"has_audio", has_audio}};
}

TEST(DropAnalysis, ClassifiesByExtensionAndLooksOnlyIntoFolders) {
  TempDir dir;
  const auto p = [&](const std::string& name) { return (dir / name).string(); };
  for (const char* name : {"movie.mpg", "clip.flv", "sound.wav", "noext", ".mp4", "Clip.MOV", "photo.JPEG",
                           "scan.Tif", "clip."}) {
    testing::write_file(dir / name, "not really media");
  }
  fs::create_directories(dir / "holiday.mp4");
  fs::create_directories(dir / "one");
  testing::write_file(dir / "one" / "frame_0001.png", "");
  fs::create_directories(dir / "frames");
  for (const char* name : {"f_0001.png", "f_0002.png", "f_0003.png"}) testing::write_file(dir / "frames" / name, "");

  struct Case {
    std::string path;
    json answer;
  };
  const Case cases[] = {
      {p("movie.mpg"), expected(p("movie.mpg"), "unknown", "movie.mpg")},
      {p("clip.flv"), expected(p("clip.flv"), "unknown", "clip.flv")},
      {p("sound.wav"), expected(p("sound.wav"), "unknown", "sound.wav")},
      {p("noext"), expected(p("noext"), "unknown", "noext")},
      {p(".mp4"), expected(p(".mp4"), "unknown", ".mp4")},
      {p("clip."), expected(p("clip."), "unknown", "clip.")},
      // Unreadable media of a known kind keeps its kind, with the probes' empty answers.
      {p("Clip.MOV"), expected(p("Clip.MOV"), "video", "Clip.MOV", nullptr, nullptr, nullptr, false)},
      {p("photo.JPEG"), expected(p("photo.JPEG"), "image", "photo.JPEG")},
      {p("scan.Tif"), expected(p("scan.Tif"), "image", "scan.Tif")},
      {p("missing.mp4"), expected(p("missing.mp4"), "video", "missing.mp4", nullptr, nullptr, nullptr, false)},
      {p("holiday.mp4"), expected(p("holiday.mp4"), "unknown", "holiday.mp4")},
      {p("one"), expected(p("one"), "unknown", "one")},
      {p("frames"), expected(p("frames"), "png_sequence", "frames", 3)},
      {p("frames") + "/", expected(p("frames") + "/", "png_sequence", "frames", 3)},
      {"/", expected("/", "unknown", "/")},
      {p("frames") + "/..", expected(p("frames") + "/..", "unknown", p("frames") + "/..")},
  };
  for (const Case& c : cases) EXPECT_EQ(analysed(c.path), c.answer) << c.path;
}

TEST(DropAnalysis, RealMediaGetsItsNumbers) {
  const std::string video = testing::fixture("video/androidx_sample.mp4").string();
  EXPECT_EQ(analysed(video), expected(video, "video", "androidx_sample.mp4", nullptr, 1080, 720, true));
  const std::string silent = testing::fixture("video/androidx_h265_bframes.mp4").string();
  EXPECT_EQ(analysed(silent), expected(silent, "video", "androidx_h265_bframes.mp4", nullptr, 854, 480, false));
  const std::string image = testing::fixture("image/pillow_flower2.jpg").string();
  EXPECT_EQ(analysed(image), expected(image, "image", "pillow_flower2.jpg", nullptr, 300, 225));
}

TEST(DropAnalysis, TheCommandAnswersAndRejectsAMissingPath) {
  const std::string video = testing::fixture("video/androidx_sample.mp4").string();
  const auto lines = testing::run_bridge({R"({"id":1,"cmd":"analyze_path","args":{"path":")" + video + R"("}})",
                                          R"({"id":2,"cmd":"analyze_path","args":{}})",
                                          R"({"id":3,"cmd":"analyze_path","args":{"path":"/x","x":1}})"});
  EXPECT_EQ(testing::answer_for(lines, 1)["ok"]["kind"], "video");
  EXPECT_EQ(testing::answer_for(lines, 2)["err"],
            "invalid args `path` for command `analyze_path`: missing field `path`");
  EXPECT_EQ(testing::answer_for(lines, 3)["ok"], expected("/x", "unknown", "x"));
  EXPECT_EQ(write_value(fallback_analysis()), expected("", "unknown", ""));
}

}  // namespace
}  // namespace klarvo
