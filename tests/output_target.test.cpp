// Where an output cannot go, found before any work: a name longer than the file system takes, or a
// folder in its place. Every kind of job refuses with the same words and leaves its source and the
// folder as they were.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "app/run_job.h"
#include "files/output_target.h"
#include "support/recording_app.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr std::string_view kFolder = "utfilen är en mapp";
constexpr std::string_view kTooLong = "utfilens namn är för långt";

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) names.insert(entry.path().string());
  return names;
}

TEST(OutputRefusal, NamesAFolderOrANameTooLongForTheFileSystem) {
  TempDir dir;
  fs::create_directory(dir / "taken.mp4");
  testing::write_file(dir / "earlier.mp4", "an earlier output");
  fs::create_symlink("taken.mp4", dir / "link-to-folder.mp4");
  struct Case {
    fs::path target;
    std::optional<std::string_view> refusal;
  };
  const Case cases[] = {
      {dir / "taken.mp4", kFolder},
      {dir / "link-to-folder.mp4", kFolder},
      {dir / "earlier.mp4", std::nullopt},  // a file is replaced, as asked
      {dir / "new.mp4", std::nullopt},
      {dir / (std::string(251, 'a') + ".mp4"), std::nullopt},  // 255 bytes: the most a name may have
      {dir / (std::string(252, 'a') + ".mp4"), kTooLong},
      {dir / (std::string(126, 'a') + "\xc3\xa5" + std::string(124, 'a') + ".mp4"), kTooLong},  // 256 bytes
      {dir / "missing" / (std::string(300, 'b') + ".mp4"), kTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.filename().string().substr(0, 40));
    EXPECT_EQ(output_refusal(c.target.string()), c.refusal);
  }
}

struct JobCase {
  std::string label;
  std::string preset_id;
  fs::path source;    // made by the case, inside its folder
  fs::path obstacle;  // a folder made where the output goes; empty: none
  std::string_view message;
};

// Makes the case's source in `dir`: a copy of a fixture, or a folder of frames.
void make_source(const JobCase& c, const fs::path& fixture) {
  if (c.preset_id.starts_with("png_")) {
    fs::create_directories(c.source);
    for (const char* name : {"f_0001.png", "f_0002.png", "f_0003.png"}) fs::copy_file(fixture, c.source / name);
  } else {
    fs::copy_file(fixture, c.source);
  }
  if (!c.obstacle.empty()) fs::create_directories(c.obstacle / "inside");
}

TEST(OutputRefusal, EveryJobRefusesBeforeItsWorkAndLeavesTheSourceAlone) {
  TempDir dir;
  const std::string long_stem(251, 'x');  // with ".mov" or ".jpg", a 255-byte source name
  const std::string long_folder(252, 'y');
  const fs::path video = testing::fixture("video/androidx_sample.mp4");
  const fs::path photo = testing::fixture("image/androidx_london.jpg");
  const fs::path frame = dir / "frame.png";
  testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=32x24", "-frames:v", "1", frame.string()});
  struct Made {
    JobCase job;
    fs::path fixture;
  };
  const Made cases[] = {
      {{"video, long name", "video_h264_mp4", dir / "v1" / (long_stem + ".mov"), {}, kTooLong}, video},
      {{"video, folder", "video_h264_mp4", dir / "v2" / "clip.mp4", dir / "v2" / "clip_h264_crf20.mp4", kFolder},
       video},
      {{"frames, long name", "png_mp4_crf20", dir / "s1" / long_folder, {}, kTooLong}, frame},
      {{"frames, folder", "png_prores_hq", dir / "s2" / "seq", dir / "s2" / "seq" / "seq.mov", kFolder}, frame},
      {{"still, long name", "image_heic", dir / "i1" / (long_stem + ".jpg"), {}, kTooLong}, photo},
      {{"still, folder", "image_png", dir / "i2" / "photo.jpg", dir / "i2" / "photo.png", kFolder}, photo},
  };
  for (const Made& made : cases) {
    const JobCase& c = made.job;
    SCOPED_TRACE(c.label);
    fs::create_directories(c.source.parent_path());
    make_source(c, made.fixture);
    const std::set<std::string> before = names_in(c.source.parent_path());
    const std::string bytes = c.preset_id.starts_with("png_") ? testing::read_file(c.source / "f_0001.png")
                                                               : testing::read_file(c.source);
    testing::RecordingApp app;
    JobRequest request{"r", c.source.string(), c.preset_id, std::nullopt, true, std::nullopt, std::nullopt};
    const JobResult result = run_job(request, app, default_platform());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(result.output_path, std::nullopt);
    EXPECT_TRUE(app.events().empty());  // no progress: no encode started
    EXPECT_EQ(names_in(c.source.parent_path()), before);
    EXPECT_EQ(c.preset_id.starts_with("png_") ? testing::read_file(c.source / "f_0001.png")
                                               : testing::read_file(c.source),
              bytes);
  }
}

// The page asks whether anything already sits at a card's output name: a file it would replace, or a
// folder that would make the job fail, so that the card can say so before the job runs.
TEST(OutputExists, AnswersWhetherAnythingIsThere) {
  TempDir dir;
  testing::write_file(dir / "photo.png", "someone's file");
  fs::create_directory(dir / "folder.mp4");
  fs::create_symlink("photo.png", dir / "link.png");
  fs::create_symlink("gone.png", dir / "dangling.png");
  const std::vector<std::pair<fs::path, bool>> cases = {{dir / "photo.png", true},   {dir / "link.png", true},
                                                        {dir / "folder.mp4", true},  {dir / "dangling.png", true},
                                                        {dir / "none.mp4", false}};
  std::vector<std::string> requests;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    requests.push_back(json{{"id", i}, {"cmd", "output_exists"}, {"args", {{"path", cases[i].first.string()}}}}.dump());
  }
  requests.push_back(R"({"id":"empty","cmd":"output_exists","args":{"path":""}})");
  const std::vector<json> lines = testing::run_bridge(requests);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(testing::answer_for(lines, i)["ok"], cases[i].second) << cases[i].first;
  }
  EXPECT_EQ(testing::answer_for(lines, "empty")["ok"], false);
}

TEST(OutputsExistCommand, AnswersEveryPathInOrderAsOutputExistsWould) {
  TempDir dir;
  testing::write_file(dir / "photo.png", "x");
  fs::create_directory(dir / "folder.mp4");
  const json paths = {(dir / "none.mp4").string(), (dir / "photo.png").string(), "", (dir / "folder.mp4").string(),
                      (dir / "photo.png").string()};
  const std::vector<json> lines = testing::run_bridge({
      json{{"id", 1}, {"cmd", "outputs_exist"}, {"args", {{"paths", paths}}}}.dump(),
      R"({"id":2,"cmd":"outputs_exist","args":{"paths":[]}})",
      R"({"id":3,"cmd":"outputs_exist","args":{"paths":"/x.png"}})",
  });
  EXPECT_EQ(testing::answer_for(lines, 1)["ok"], json({false, true, false, true, true}));
  EXPECT_EQ(testing::answer_for(lines, 2)["ok"], json::array());
  EXPECT_TRUE(testing::answer_for(lines, 3).contains("err")) << testing::answer_for(lines, 3);
}

json job_line(int id, const fs::path& source, const std::string& preset) {
  return json{{"id", id}, {"cmd", "run_job"}, {"args", {{"req", {{"job_id", "j"}, {"path", source}, {"preset_id", preset}}}}}};
}

// Whose file sits at an output name: klarvo's own earlier output of this source and preset, which a
// job may replace without asking, or anyone else's, which it may not.
TEST(OutputStatesCommand, TellsKlarvosOwnOutputFromAnyoneElses) {
  TempDir dir;
  fs::create_directories(dir / "photos");
  fs::create_directory_symlink(dir / "photos", dir / "linked");
  const fs::path source = dir / "photos" / "photo.jpg";
  const fs::path other = dir / "photos" / "other.jpg";
  fs::copy_file(testing::fixture("image/pillow_flower2.jpg"), source);
  fs::copy_file(source, other);
  fs::create_directories(dir / "frames");
  for (const char* frame : {"f_0001.png", "f_0002.png", "f_0003.png"}) {
    testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", (dir / "frames" / frame).string()});
  }
  const std::vector<json> jobs = testing::run_bridge({job_line(1, source, "image_png").dump(),
                                                      job_line(2, dir / "frames", "png_mp4_crf20").dump()});
  const json image = testing::answer_for(jobs, 1)["ok"];
  const json video = testing::answer_for(jobs, 2)["ok"];
  ASSERT_EQ(image["ok"], true) << image;
  ASSERT_EQ(video["ok"], true) << video;
  const std::string written = image["output_path"];
  const std::string sequence = video["output_path"];

  fs::copy_file(written, dir / "photos" / "copied.png");  // a copy is not what klarvo wrote
  testing::write_file(dir / "photos" / "handmade.png", "someone's file");
  fs::create_directory(dir / "photos" / "folder.png");
  fs::create_symlink("nowhere.png", dir / "photos" / "dangling.png");

  struct Case {
    fs::path output;
    fs::path source;
    std::string preset;
    std::string state;
  };
  const std::vector<Case> cases = {
      {dir / "photos" / "none.png", source, "image_png", "none"},
      {written, source, "image_png", "own"},
      {dir / "linked" / "photo.png", dir / "linked" / "photo.jpg", "image_png", "own"},  // one file, two ways
      {sequence, dir / "frames", "png_mp4_crf20", "own"},
      {sequence, dir / "frames" / "", "png_mp4_crf20", "own"},
      {written, source, "image_tiff", "foreign"},  // another preset
      {written, other, "image_png", "foreign"},    // another source
      {dir / "photos" / "copied.png", source, "image_png", "foreign"},
      {dir / "photos" / "handmade.png", source, "image_png", "foreign"},
      {dir / "photos" / "dangling.png", source, "image_png", "foreign"},
      {dir / "photos" / "folder.png", source, "image_png", "not_a_file"},
      {"", source, "image_png", "none"},
  };
  json reqs = json::array();
  json expected = json::array();
  for (const Case& c : cases) {
    reqs.push_back({{"output", c.output}, {"source", c.source}, {"preset_id", c.preset}});
    expected.push_back(c.state);
  }
  std::vector<json> lines = testing::run_bridge({json{{"id", 1}, {"cmd", "output_states"}, {"args", {{"reqs", reqs}}}}.dump(),
                                                 R"({"id":2,"cmd":"output_states","args":{"reqs":[]}})",
                                                 R"({"id":3,"cmd":"output_states","args":{"reqs":[{"output":"/x"}]}})"});
  EXPECT_EQ(testing::answer_for(lines, 1)["ok"], expected);
  EXPECT_EQ(testing::answer_for(lines, 2)["ok"], json::array());
  EXPECT_TRUE(testing::answer_for(lines, 3).contains("err")) << testing::answer_for(lines, 3);

  // Written to in place after klarvo wrote it, the file is someone's.
  { std::ofstream(written, std::ios::app) << "edit"; }
  lines = testing::run_bridge({json{{"id", 1}, {"cmd", "output_states"}, {"args", {{"reqs", {reqs[1]}}}}}.dump()});
  EXPECT_EQ(testing::answer_for(lines, 1)["ok"], json({"foreign"}));
}

}  // namespace
}  // namespace klarvo
