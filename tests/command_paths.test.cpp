// What the commands do with the paths the page sends: every path is made absolute before a tool
// sees it, and nothing but a regular file (or a folder, where one is read) ever reaches a tool.
#include "app/path_argument.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "media/image_probe.h"
#include "media/video_probe.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

using namespace klarvo::testing;

// Runs the test in `dir` and goes back where it was when it ends.
class WorkingDirectory {
 public:
  // The old directory is saved in the initialiser, before the body changes it. The working
  // directory belongs to the whole process, so the object needs a name and must live as long as
  // the relative paths are in use; declared after its TempDir, it is destroyed first and leaves
  // the folder before that goes.
  explicit WorkingDirectory(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }
  ~WorkingDirectory() { fs::current_path(previous_); }
  // A copy would go back a second time, perhaps after another test has changed directory.
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  fs::path previous_;
};

// dump() without an indent escapes line breaks inside strings, so a request stays on one line. The
// id is what pairs it with its answer later.
std::string request(int id, const std::string& cmd, const json& args) {
  return json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump();
}

json job(const std::string& path, const std::string& preset) {
  return {{"req", {{"job_id", "j"}, {"path", path}, {"preset_id", preset}}}};
}

// A job that fails is still answered under `ok`, with its own `ok` set to false. The job_id is the
// fixed "j" that job() sends.
json failed_job(const std::string& message) {
  return {{"job_id", "j"}, {"ok", false}, {"message", message}, {"output_path", nullptr}, {"detail", nullptr}};
}

TEST(PathArgument, IsMadeAbsoluteAgainstTheWorkingDirectoryWithoutResolving) {
  TempDir dir;
  const WorkingDirectory here(dir.path());
  // Asked of the system rather than taken from `dir`, because the two can differ in spelling when
  // the temporary folder lies behind a symbolic link.
  const std::string cwd = fs::current_path().string();
  // None of these files exist: the path is joined as text, so `..`, `.` and double slashes stay as
  // they were.
  const struct {
    std::string path;
    std::string absolute;
  } cases[] = {
      {"a.png", cwd + "/a.png"},
      {"-s.png", cwd + "/-s.png"},
      {"http://x/y.mp4", cwd + "/http://x/y.mp4"},
      {"../up/./b.mov", cwd + "/../up/./b.mov"},
      {"/abs/c.tif", "/abs/c.tif"},
  };
  for (const auto& c : cases) EXPECT_EQ(absolute_path_argument(c.path).value(), c.absolute) << c.path;
  EXPECT_EQ(absolute_path_argument("").error(), "ingen sökväg");
  // The count 10 keeps the zero byte in the string: 5 characters, the zero, then 4 more. A C call
  // would stop at the zero and open a.png, although the name seems to end in .mp4.
  EXPECT_EQ(absolute_path_argument(std::string("a.png\0.mp4", 10)).error(), "ogiltig sökväg");
}

TEST(PathArgument, RelativePathsNameFilesInTheWorkingDirectoryAndNeverOptionsOrAddresses) {
  TempDir dir;
  fs::copy_file(fixture("image/pillow_flower2.jpg"), dir / "-s.jpg");
  fs::copy_file(fixture("video/androidx_sample.mp4"), dir / "-i.mp4");
  // The system reads repeated slashes as one, so the address in request 3, taken as a relative
  // path, leads to the file in these two nested folders. Its width in the answer shows that the
  // local file was read.
  fs::create_directories(dir / "http:" / "127.0.0.1:9");
  fs::copy_file(fixture("video/androidx_sample.mp4"), dir / "http:" / "127.0.0.1:9" / "x.mp4");
  const WorkingDirectory here(dir.path());
  const std::string cwd = fs::current_path().string();

  const std::vector<json> lines = run_bridge({
      request(1, "get_image_info", {{"path", "-s.jpg"}}),
      request(2, "get_video_info", {{"path", "-i.mp4"}}),
      request(3, "get_video_info", {{"path", "http://127.0.0.1:9/x.mp4"}}),
      request(4, "analyze_path", {{"path", "-i.mp4"}}),
      request(5, "predict_output", {{"req", {{"path", "-i.mp4"}, {"preset_id", "video_h264_mp4"}}}}),
      request(6, "run_job", job("-s.jpg", "image_png")),
      request(7, "run_job", job("", "image_png")),
      request(8, "get_image_info", {{"path", ""}}),
      request(9, "quick_look", {{"path", ""}}),
  });
  EXPECT_EQ(answer_for(lines, 1)["ok"]["width"], 300);
  EXPECT_EQ(answer_for(lines, 2)["ok"]["width"], 1080);
  EXPECT_EQ(answer_for(lines, 3)["ok"]["width"], 1080);
  const json analysis = answer_for(lines, 4)["ok"];
  EXPECT_EQ(analysis["path"], "-i.mp4");  // as sent, for the page to find its item
  EXPECT_EQ(analysis["width"], 1080);
  EXPECT_EQ(answer_for(lines, 5)["ok"], cwd + "/-i_h264_crf20.mp4");
  EXPECT_EQ(answer_for(lines, 6)["ok"]["output_path"], cwd + "/-s.png") << answer_for(lines, 6);
  EXPECT_TRUE(fs::is_regular_file(dir / "-s.png"));
  // An empty path is refused in three ways: a job reports failure inside `ok`, the image query
  // gives a default ImageInfo, and quick_look answers with `err`.
  EXPECT_EQ(without_text(answer_for(lines, 7)["ok"]), failed_job("ingen sökväg"));
  EXPECT_EQ(answer_for(lines, 8)["ok"], write_value(ImageInfo{}));
  EXPECT_EQ(answer_for(lines, 9)["err"], "ingen sökväg");
}

TEST(SpecialFiles, PipesAndDevicesAreAnsweredAtOnceAndLeftAsTheyWere) {
  TempDir dir;
  // Opening a pipe for reading blocks until someone opens it for writing, which nobody does here,
  // so a command that simply opened it would hang.
  ASSERT_EQ(mkfifo((dir / "pipe.mp4").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  // Reading this device never reaches an end. The link also makes the check look at the target and
  // not at the link itself.
  fs::create_symlink("/dev/zero", dir / "zero.png");
  // A sequence whose first frame is a pipe.
  fs::create_directories(dir / "frames");
  ASSERT_EQ(mkfifo((dir / "frames" / "f_0001.png").c_str(), 0600), 0);
  write_file(dir / "frames" / "f_0002.png", "");
  // A good source, so that the refusal of the last job can come just from the pipe given as its
  // profile.
  fs::copy_file(fixture("image/pillow_flower2.jpg"), dir / "photo.jpg");

  std::vector<std::string> requests;
  std::vector<std::pair<int, json>> expected;
  int id = 0;
  // Ids start at 1 and follow the order of the requests, so request n is found at requests[n - 1]
  // below. Seven questions for each of three names and two more make 23.
  const auto ask = [&](const std::string& cmd, const json& args, const json& answer) {
    requests.push_back(request(++id, cmd, args));
    expected.emplace_back(id, answer);
  };
  for (const std::string name : {"pipe.mp4", "pipe.png", "zero.png"}) {
    const std::string path = (dir / name).string();
    ask("analyze_path", {{"path", path}},
        {{"path", path}, {"kind", "unknown"}, {"label", name}, {"png_count", nullptr}, {"width", nullptr},
         {"height", nullptr}, {"has_audio", nullptr}});
    ask("get_video_info", {{"path", path}}, write_value(VideoInfo{}));
    ask("get_image_info", {{"path", path}}, write_value(ImageInfo{}));
    ask("get_luma_stats", {{"path", path}}, nullptr);
    ask("get_thumbnail", {{"path", path}}, nullptr);
    ask("run_job", job(path, "video_h264_mp4"), failed_job("inte en vanlig fil"));
    ask("run_job", job(path, "image_jpeg"), failed_job("inte en vanlig fil"));
  }
  ask("get_thumbnail", {{"path", (dir / "frames").string()}}, nullptr);
  json assign_from_pipe = job((dir / "photo.jpg").string(), "image_png");
  assign_from_pipe["req"]["image_options"] = {{"icc_mode", "assign"}, {"icc_profile", (dir / "pipe.png").string()}};
  ask("run_job", assign_from_pipe, failed_job("inte en vanlig fil"));

  const auto started = std::chrono::steady_clock::now();
  const TempDir cache;
  // The cache gets a folder of its own, so that earlier runs cannot supply answers and cached
  // files do not show up in the listing of `dir`.
  BridgeSession bridge({"XDG_CACHE_HOME=" + cache.path().string()});
  for (const std::string& line : requests) bridge.send(line);
  const auto all_answered = [&](const json&) { return bridge.lines().size() == requests.size(); };
  // The 30 seconds just keep a hang from lasting; the demand is the 2 seconds below, which include
  // starting the bridge.
  ASSERT_FALSE(bridge.read_until(all_answered, std::chrono::seconds(30)).is_null()) << bridge.lines().size();
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 2.0);
  for (const auto& [n, answer] : expected) {
    const json got = answer_for(bridge.lines(), n)["ok"];
    // Only the failed jobs have a `message`, and these are compared through without_text.
    // contains() is false for a null answer, so the rest are compared whole.
    EXPECT_EQ(answer.contains("message") ? without_text(got) : got, answer) << requests[n - 1];
  }

  // The sources are as they were, and nothing was written beside them.
  EXPECT_TRUE(fs::is_fifo(dir / "pipe.mp4"));
  EXPECT_TRUE(fs::is_fifo(dir / "pipe.png"));
  EXPECT_TRUE(fs::is_symlink(dir / "zero.png"));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  // The iterator gives entries in no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"frames", "photo.jpg", "pipe.mp4", "pipe.png", "zero.png"}));
}

}  // namespace
}  // namespace klarvo
