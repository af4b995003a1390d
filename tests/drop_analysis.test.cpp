// Classifying dropped paths, with the real probes behind each kind.
#include <gtest/gtest.h>

#include "app/drop_analysis.h"
#include "process/process.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Goes through the serialised form, so a key that is missing, renamed or not null where null is
// due makes a comparison fail, not just a wrong value.
json analysed(const std::string& path) { return write_value(analyze_path_sync(path)); }

// The null defaults let a case name only the numbers its kind has. The arguments are positional,
// so a folder of frames passes just 3 for png_count, while a video must first pass nullptr in that
// place before its width and height.
json expected(const std::string& path, const std::string& kind, const std::string& label, json png_count = nullptr,
              json width = nullptr, json height = nullptr, json has_audio = nullptr) {
  return {{"path", path}, {"kind", kind},     {"label", label},        {"png_count", png_count},
          {"width", width}, {"height", height}, {"has_audio", has_audio}};
}

// The files hold plain text, so a kind can come only from the name. The folders show the reverse:
// their names count for nothing and the frames inside decide.
TEST(DropAnalysis, ClassifiesByExtensionAndLooksOnlyIntoFolders) {
  TempDir dir;
  const auto p = [&](const std::string& name) { return (dir / name).string(); };
  for (const char* name : {"movie.mpg", "clip.flv", "sound.wav", "noext", ".mp4", "Clip.MOV", "photo.JPEG",
                           "scan.Tif", "clip."}) {
    testing::write_file(dir / name, "not really media");
  }
  // A folder with a video's extension must come out as unknown, so the extension may be consulted
  // only for what is not a folder.
  fs::create_directories(dir / "holiday.mp4");
  fs::create_directories(dir / "one");
  // A single numbered frame makes no sequence. Three do here, and two are enough in the next test.
  testing::write_file(dir / "one" / "frame_0001.png", "");
  fs::create_directories(dir / "frames");
  for (const char* name : {"f_0001.png", "f_0002.png", "f_0003.png"}) testing::write_file(dir / "frames" / name, "");

  struct Case {
    std::string path;
    json answer;
  };
  // The path comes back exactly as given, while the label is its last component: a trailing slash
  // stays in the path, but the label is still "frames". Where there is no such name, as for "/" or
  // a path ending in "..", the label is the whole path. Extensions match in either case, so
  // "Clip.MOV" is a video, and ".mp4" counts as a name without an extension.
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
      {p("holiday.mp4"), expected(p("holiday.mp4"), "unknown", "holiday.mp4")},
      {p("one"), expected(p("one"), "unknown", "one")},
      {p("frames"), expected(p("frames"), "png_sequence", "frames", 3)},
      {p("frames") + "/", expected(p("frames") + "/", "png_sequence", "frames", 3)},
      {"/", expected("/", "unknown", "/")},
      {p("frames") + "/..", expected(p("frames") + "/..", "unknown", p("frames") + "/..")},
  };
  for (const Case& c : cases) EXPECT_EQ(analysed(c.path), c.answer) << c.path;
}

// A path that is not there, or may not be read, is said to be so before any tool is asked about it,
// whatever its name promises.
TEST(DropAnalysis, MissingAndUnreadablePathsAreToldAsSuch) {
  TempDir dir;
  const auto p = [&](const std::string& name) { return (dir / name).string(); };
  fs::create_directories(dir / "frames");
  for (const char* name : {"f_0001.png", "f_0002.png"}) testing::write_file(dir / "frames" / name, "");
  fs::create_symlink(dir / "gone.mov", dir / "dangling.mov");
  fs::create_symlink(dir / "frames", dir / "linked");
  testing::write_file(dir / "plain.txt", "");
  // A real picture, so that only its permissions can make the answer unreadable.
  fs::copy_file(testing::fixture("image/pillow_flower2.jpg"), dir / "locked.jpg");
  fs::create_directories(dir / "closed");
  fs::create_directories(dir / "closed_frames");
  for (const char* name : {"f_0001.png", "f_0002.png"}) testing::write_file(dir / "closed_frames" / name, "");
  fs::permissions(dir / "locked.jpg", fs::perms::none);
  // Without the search permission even names inside the folder cannot be looked up, so
  // closed/x.mp4 is unreadable, not missing.
  fs::permissions(dir / "closed", fs::perms::none);
  // Write and search without read: a name inside could still be opened, but the folder cannot be
  // listed, so its frames cannot be counted.
  fs::permissions(dir / "closed_frames", fs::perms::owner_write | fs::perms::owner_exec);

  struct Case {
    std::string path;
    std::string kind;
  };
  const Case cases[] = {
      {p("nothere.mp4"), "missing"},
      {p("nothere.jpg"), "missing"},
      {p("nothere"), "missing"},
      {p("dangling.mov"), "missing"},
      {p("plain.txt") + "/x.mp4", "missing"},  // a file where a folder should be
      {p("frames") + "/f_0009.png", "missing"},
      {p("linked"), "png_sequence"},
      {p("locked.jpg"), "unreadable"},
      {p("closed"), "unreadable"},
      {p("closed") + "/x.mp4", "unreadable"},  // cannot be looked for at all
      {p("closed_frames"), "unreadable"},
  };
  for (const Case& c : cases) {
    // Permission bits do not hold back root, so the unreadable cases mean something only when
    // asked as an ordinary user. The answer crosses as text and is parsed again here.
    const json answer = json::parse(testing::as_ordinary_reader([&] { return analysed(c.path).dump(); }));
    EXPECT_EQ(answer["kind"], c.kind) << c.path;
    // A sequence also has a frame count, which expected() would leave null, so only its kind is
    // compared.
    if (c.kind == "png_sequence") continue;
    // has_audio must be null here even for a name ending in .mp4, whereas a video that is found
    // but cannot be decoded says false.
    EXPECT_EQ(answer, expected(c.path, c.kind, fs::path(c.path).filename().string())) << c.path;
  }
  // An ordinary user cannot empty a folder that may not be listed or searched, so the rights
  // return before dir goes out of scope.
  for (const char* folder : {"closed", "closed_frames"}) fs::permissions(dir / folder, fs::perms::owner_all);
}

// has_audio tells three things apart: true with a sound track, false for a silent video, and null
// for a picture, where the question does not arise.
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
  // Answers are looked up by id, so their order does not matter. The third call shows that an
  // unknown argument beside path is ignored.
  const auto lines = testing::run_bridge({R"({"id":1,"cmd":"analyze_path","args":{"path":")" + video + R"("}})",
                                          R"({"id":2,"cmd":"analyze_path","args":{}})",
                                          R"({"id":3,"cmd":"analyze_path","args":{"path":"/","x":1}})"});
  EXPECT_EQ(testing::answer_for(lines, 1)["ok"]["kind"], "video");
  EXPECT_EQ(testing::answer_for(lines, 2)["err"],
            "invalid args `path` for command `analyze_path`: missing field `path`");
  EXPECT_EQ(testing::answer_for(lines, 3)["ok"], expected("/", "unknown", "/"));
  // The fallback has the same seven keys as a real answer, with an empty path and label.
  EXPECT_EQ(write_value(fallback_analysis()), expected("", "unknown", ""));
}

}  // namespace
}  // namespace klarvo
