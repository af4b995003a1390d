// The job command: reading the request, finding the preset, defaults, and dispatch by kind.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/run_job.h"
#include "process/process.h"
#include "support/recording_app.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

namespace fs = std::filesystem;

// `req` is spliced in as raw JSON, not escaped, which lets the tests send repeated keys and wrong
// types. The caller must hand over valid JSON text.
std::string run_job_line(int id, const std::string& req) {
  return R"({"id":)" + std::to_string(id) + R"(,"cmd":"run_job","args":{"req":)" + req + "}}";
}

// The whole shape of a failed job result once `without_text` has been applied. Comparing against
// all of it also proves that `output_path` and `detail` are null.
json failed(const std::string& job_id, const std::string& message) {
  return {{"job_id", job_id}, {"ok", false}, {"message", message}, {"output_path", nullptr}, {"detail", nullptr}};
}

// Preset ids are matched exactly: a capital letter or a trailing space makes them unknown, and the
// message repeats the id as it was sent. The folder shot01 exists but is empty, so its sequence
// job fails for want of frames.
TEST(RunJobCommand, AnswersEveryFailureAsAJobResult) {
  testing::TempDir dir;
  fs::create_directories(dir / "shot01");
  const std::vector<json> lines = testing::run_bridge({
      run_job_line(1, R"({"job_id":"a","path":"/v/clip.mov","preset_id":"Video_h264_mp4"})"),
      run_job_line(2, R"({"job_id":"b","path":"/v/clip.mov","preset_id":"video_h264_mp4 "})"),
      run_job_line(3, R"({"job_id":"c","path":")" + (dir / "shot01").string() + R"(","preset_id":"png_mp4_crf20","framerate":null})"),
      run_job_line(4, R"({"job_id":"d","path":"/p/photo.png","preset_id":"image_jpeg","video_options":{"crf":1}})"),
  });
  // The failures are read from "ok", not "err": the command itself succeeded, and its answer is a
  // result whose own `ok` is false.
  EXPECT_EQ(testing::without_text(testing::answer_for(lines, 1)["ok"]), failed("a", "okänd preset: Video_h264_mp4"));
  EXPECT_EQ(testing::without_text(testing::answer_for(lines, 2)["ok"]), failed("b", "okänd preset: video_h264_mp4 "));
  EXPECT_EQ(testing::without_text(testing::answer_for(lines, 3)["ok"]), failed("c", "ingen PNG-sekvens hittades"));
  const json image = testing::answer_for(lines, 4)["ok"];  // video options play no part in an image job
  EXPECT_EQ(image["ok"], false);
  EXPECT_EQ(image["output_path"], nullptr);
  EXPECT_EQ(image["message"].get<std::string>().find("crf"), std::string::npos) << image;
}

// A request that cannot be read gives "err" and no job result. The prefix names the argument
// `req`, while the reason names the field inside it; only the fifth line lacks `req` itself, so
// there both name it.
TEST(RunJobCommand, UnreadableRequestsAreRejected) {
  const std::vector<json> lines = testing::run_bridge({
      run_job_line(1, R"({"path":"/v/clip.mov","preset_id":"video_h264_mp4"})"),
      run_job_line(2, R"({"job_id":"a","path":"/v/clip.mov","preset_id":"video_h264_mp4","delete_originals":"no"})"),
      run_job_line(3, R"({"job_id":"a","path":"/v/x","preset_id":"video_h264_mp4","image_options":{"jpeg_quality":256}})"),
      run_job_line(4, R"({"job_id":"a","job_id":"b","path":"/v/clip.mov","preset_id":"video_h264_mp4"})"),
      R"({"id":5,"cmd":"run_job","args":{}})",
  });
  const std::string prefix = "invalid args `req` for command `run_job`: ";
  EXPECT_EQ(testing::answer_for(lines, 1)["err"], prefix + "missing field `job_id`");
  EXPECT_EQ(testing::answer_for(lines, 2)["err"], prefix + "invalid type: string \"no\", expected a boolean");
  EXPECT_EQ(testing::answer_for(lines, 3)["err"], prefix + "invalid value: integer `256`, expected u8");
  EXPECT_EQ(testing::answer_for(lines, 4)["err"], prefix + "duplicate field `job_id`");
  EXPECT_EQ(testing::answer_for(lines, 5)["err"], "invalid args `req` for command `run_job`: missing field `req`");
}

// Image options that an image job would refuse must not stop a video job. `icc_mode` "bogus" is
// readable as a string, so it passes the request reader and is then left unused.
TEST(RunJobCommand, NullVideoOptionsMeanTheDefaultsAndImageOptionsAreIgnored) {
  testing::TempDir dir;
  const std::string source = (dir / "clip.mp4").string();
  // Half a second of 64x48 test picture with a sine tone gives a real file with both video and
  // sound. The result is checked before the job is sent, so a missing encoder fails here and not
  // as a puzzling job error.
  const auto made = run_capture({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=0.5",
                                 "-f", "lavfi", "-i", "sine=duration=0.5", "-c:v", "libx264", "-c:a", "aac", "-shortest",
                                 source});
  ASSERT_TRUE(made && made.value().status.success());
  const std::vector<json> lines = testing::run_bridge({run_job_line(
      1, R"({"job_id":"v","path":")" + source +
             R"(","preset_id":"video_h264_mp4","video_options":null,"framerate":"50","delete_originals":true,)"
             R"("image_options":{"icc_mode":"bogus","jpeg_quality":3}})")});
  // The output name carries the default: with `video_options` null the job runs at crf 20, hence
  // clip_h264_crf20.mp4 beside the source.
  EXPECT_EQ(testing::without_text(testing::answer_for(lines, 1)["ok"]),
            (json{{"job_id", "v"}, {"ok", true}, {"message", "klar"},
                  {"output_path", (dir / "clip_h264_crf20.mp4").string()}, {"detail", nullptr}}));
  EXPECT_TRUE(fs::exists(dir / "clip_h264_crf20.mp4"));
  // The request had `delete_originals` set to true, and the source of this single-clip job stays
  // all the same.
  EXPECT_TRUE(fs::exists(source));
}

// The same raw splicing as `run_job_line`, for the command that only names the output.
std::string predict_line(int id, const std::string& req) {
  return R"({"id":)" + std::to_string(id) + R"(,"cmd":"predict_output","args":{"req":)" + req + "}}";
}

// Directory iteration has no set order, so the names are sorted to compare as lists. Dot files are
// listed too, so a hidden leftover would be seen.
std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The name a card shows comes from predict_output; the job writes exactly that file.
TEST(RunJobCommand, WritesTheFileTheCardNames) {
  const std::string icc = (fs::path(KLARVO_TEST_DATA_DIR) / "icc").string();
  // The profile paths hold a space and one is renamed in the output token, so the cases cover more
  // than plain names. "null" stands for image options that are not given.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"image_jpeg", R"({"icc_mode":"convert","icc_profile":")" + icc + R"(/Display P3.icc","jpeg_quality":80})"},
      {"image_tiff", R"({"icc_mode":"assign","icc_profile":")" + icc + R"(/ROMM RGB.icc"})"},
      {"image_png", R"({"icc_mode":"strip"})"},
      {"image_heic", "null"},
  };
  for (const auto& [preset, options] : cases) {
    SCOPED_TRACE(preset + " " + options);
    testing::TempDir dir;
    const fs::path source = dir / "photo.jpg";
    fs::copy_file(testing::fixture("image/pillow_flower2.jpg"), source);
    // The object is left open on purpose: the prediction closes it at once, and the job first
    // appends its `job_id`. Both commands therefore see the same path, preset and options.
    const std::string req = R"({"path":")" + source.string() + R"(","preset_id":")" + preset +
                            R"(","image_options":)" + options;
    // The prediction is asked for before the job runs, while the folder holds nothing but the
    // source.
    const std::vector<json> predicted = testing::run_bridge({predict_line(1, req + "}")});
    const std::vector<json> ran = testing::run_bridge({run_job_line(2, req + R"(,"job_id":"j"})")});
    const json result = testing::answer_for(ran, 2)["ok"];
    ASSERT_EQ(result["ok"], true) << result;
    EXPECT_EQ(result["output_path"], testing::answer_for(predicted, 1)["ok"]);
    EXPECT_TRUE(fs::exists(result["output_path"].get<std::string>()));
    // The source must keep its bytes, even for the JPEG preset, whose output is of the same kind
    // and lands in the same run of cases.
    EXPECT_EQ(testing::read_file(source), testing::read_file(testing::fixture("image/pillow_flower2.jpg")));
  }
}

// "Strip" differs from the accepted "strip" only in its capital, so the mode is matched by case.
// The listing afterwards must hold the source alone, which rules out a partial or hidden file as
// well.
TEST(RunJobCommand, ARefusedImageJobWritesNothingAndLeavesItsSource) {
  testing::TempDir dir;
  const fs::path source = dir / "photo.jpg";
  fs::copy_file(testing::fixture("image/pillow_flower2.jpg"), source);
  const std::vector<json> lines = testing::run_bridge({run_job_line(
      1, R"({"job_id":"j","path":")" + source.string() + R"(","preset_id":"image_png","image_options":{"icc_mode":"Strip"}})")});
  EXPECT_EQ(testing::without_text(testing::answer_for(lines, 1)["ok"]), failed("j", "okänt icc_mode: Strip"));
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"photo.jpg"});
  EXPECT_EQ(testing::read_file(source), testing::read_file(testing::fixture("image/pillow_flower2.jpg")));
}

// What was dropped may be gone, or locked, by the time its job runs: the job says so in klarvo's
// words, and no tool is started to say it in its own.
TEST(RunJobCommand, ASourceGoneSinceTheDropIsToldBeforeAnyToolStarts) {
  testing::TempDir dir;
  const fs::path log = dir / "tools.log";
  testing::make_logging_tools(dir / "tools", log);
  const fs::path sources = dir / "sources";
  fs::create_directories(sources / "frames");
  fs::copy_file(testing::fixture("video/androidx_sample.mp4"), sources / "clip.mp4");
  fs::copy_file(testing::fixture("image/pillow_flower2.jpg"), sources / "photo.jpg");
  fs::copy_file(testing::fixture("video/androidx_sample.mp4"), sources / "linked.mp4");
  fs::create_symlink(sources / "linked.mp4", sources / "link.mp4");
  for (const char* frame : {"f_0001.png", "f_0002.png"}) testing::write_file(sources / "frames" / frame, "");
  // The frames are empty files, which is enough here: they only have to exist for the analysis and
  // be gone for the job.
  const struct {
    std::string name;
    std::string preset;
  } cases[] = {
      {"clip.mp4", "video_h264_mp4"}, {"photo.jpg", "image_png"}, {"frames", "png_mp4_crf20"}, {"link.mp4", "video_prores_hq"},
  };

  // The bridge's PATH holds just the folder of logging tools, so a tool started by name leaves its
  // trace in the log.
  testing::BridgeSession bridge({"PATH=" + (dir / "tools").string()});
  int id = 0;
  // These take ids 1 to 4, and the counter runs on so that the jobs below get 5 to 8. The same
  // session serves both, as it would for a real drop followed by a run.
  for (const auto& c : cases) bridge.send(R"({"id":)" + std::to_string(++id) + R"(,"cmd":"analyze_path","args":{"path":")" +
                                          (sources / c.name).string() + R"("}})");
  // The predicate ignores the message it is given and waits for the number of lines, since the
  // answers may come in any order. They are looked up by id afterwards.
  ASSERT_FALSE(bridge.read_until([&](const json&) { return bridge.lines().size() == 4; }, std::chrono::seconds(60)).is_null());
  // Proves that the sources were there at the drop, so the later failures come from the removal
  // and not from a wrong path.
  for (int n = 1; n <= 4; ++n) EXPECT_NE(testing::answer_for(bridge.lines(), n)["ok"]["kind"], "missing");

  fs::remove_all(sources / "frames");
  fs::remove(sources / "clip.mp4");
  fs::remove(sources / "photo.jpg");
  fs::remove(sources / "linked.mp4");  // the link now leads nowhere
  // Clears whatever the analysis logged. From here on the mere existence of the log means that a
  // job started a tool.
  fs::remove(log);
  for (const auto& c : cases) {
    bridge.send(run_job_line(++id, R"({"job_id":")" + c.name + R"(","path":")" + (sources / c.name).string() +
                                       R"(","preset_id":")" + c.preset + R"("})"));
  }
  ASSERT_FALSE(bridge.read_until([&](const json&) { return bridge.lines().size() == 8; }, std::chrono::seconds(60)).is_null());
  for (int n = 5; n <= 8; ++n) {
    const json result = testing::answer_for(bridge.lines(), n)["ok"];
    // Answers 5 to 8 belong to cases 0 to 3, hence the index n - 5.
    EXPECT_EQ(testing::without_text(result), failed(cases[n - 5].name, "källan finns inte längre"));
    EXPECT_EQ(result["text"]["key"], "job.source_gone");
  }
  EXPECT_FALSE(fs::exists(log)) << testing::read_file(log);
  // The dangling link is left where it was, and no job has put an output beside it.
  EXPECT_EQ(folder_names(sources), std::vector<std::string>{"link.mp4"});
}

// The file still exists here, so the message differs from that of a missing source: the job has to
// tell "gone" from "not readable".
TEST(RunJob, AnUnreadableSourceIsToldBeforeAnyToolStarts) {
  testing::TempDir dir;
  const fs::path source = dir / "photo.jpg";
  fs::copy_file(testing::fixture("image/pillow_flower2.jpg"), source);
  fs::permissions(source, fs::perms::none);
  struct Quiet : AppHandle {
    void emit(std::string_view, const json&) override {}
  };
  // Root reads a file whatever its permission bits say, so the job is run through
  // `as_ordinary_reader`. What comes back is text, which is why the result is dumped inside and
  // parsed again below.
  const std::string answer = testing::as_ordinary_reader([&] {
    Quiet app;
    JobRequest request;
    request.job_id = "j";
    request.path = source.string();
    request.preset_id = "image_png";
    return write_value(run_job(request, app)).dump();
  });
  EXPECT_EQ(testing::without_text(json::parse(answer)), failed("j", "kan inte läsas"));
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"photo.jpg"});
}

// The output's folder renamed, or swapped for a link to another folder, while ffmpeg writes (a
// stand-in runs the real one, then moves the folder): the job fails with the reason, its hidden
// file goes from the folder it was made in, and neither folder gets an output.
TEST(RunJob, AnOutputFolderMovedDuringTheJobGetsNothingAndKeepsNothing) {
  // With `link_in_its_place` the old path works again but leads to another folder. Checking only
  // that the path exists would then miss the move.
  struct MovedCase {
    std::string label;
    std::string preset;
    bool link_in_its_place;
  };
  const MovedCase cases[] = {{"video, renamed", "video_h264_mp4", false},
                             {"video, swapped for a link", "video_h264_mp4", true},
                             {"sequence, renamed", "png_prores_hq", false},
                             {"sequence, swapped for a link", "png_mp4_crf20", true}};
  for (const MovedCase& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempDir dir;
    const fs::path folder = dir / "in", moved = dir / "moved", other = dir / "other";
    fs::create_directories(folder);
    fs::create_directories(other);
    fs::create_directories(dir / "tools");
    // Presets that start with "png_" take the folder itself as their source, the others the clip
    // inside it. The test material and the request below both depend on this.
    const bool sequence = c.preset.starts_with("png_");
    testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10", "-frames:v", "3",
                     (folder / (sequence ? "f_%04d.png" : "clip.mp4")).string()});
    // Taken before the job as the yardstick for the moved folder afterwards.
    const std::vector<std::string> sources = folder_names(folder);
    std::string script = "ffmpeg \"$@\"; status=$?\nmv '" + folder.string() + "' '" + moved.string() + "'\n";
    if (c.link_in_its_place) script += "ln -s '" + other.string() + "' '" + folder.string() + "'\n";
    // Ends with the real tool's status, so a successful encode still looks successful and the
    // failure has to come from noticing the move.
    testing::make_executable_script(dir / "tools" / "ffmpeg", script + "exit $status\n");
    Platform platform = default_platform();
    platform.tool_folders = {(dir / "tools").string()};

    testing::RecordingApp app;
    // Filled by position, so the order of the members matters. The `true` asks for the originals
    // to be deleted, which makes the later check stronger: a failed job must leave them alone even
    // then.
    const JobRequest request{"j", sequence ? folder.string() : (folder / "clip.mp4").string(), c.preset, "25", true,
                             std::nullopt, std::nullopt};
    const JobResult result = run_job(request, app, platform);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "utfilens mapp flyttades under körningen");
    EXPECT_EQ(folder_names(moved), sources);  // the sources, as they were, and nothing else
    // Nothing may be written through the link, so the folder it leads to stays empty.
    EXPECT_EQ(folder_names(other), std::vector<std::string>{});
  }
}

// A crash is answered in the same shape as any other failure and keeps the request's `job_id`, so
// the answer can still be matched to its job.
TEST(RunJob, CrashAnswer) {
  JobRequest request;
  request.job_id = "x";
  EXPECT_EQ(testing::without_text(write_value(job_crashed(request, "std::bad_alloc"))),
            failed("x", "intern fel: std::bad_alloc"));
}

}  // namespace
}  // namespace klarvo
