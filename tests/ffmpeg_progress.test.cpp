// The ffmpeg runner: its command line, the progress lines it turns into events, and its failures.
#include <gtest/gtest.h>

#include "jobs/ffmpeg_progress.h"
#include "support/recording_app.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

using testing::RecordingApp;
using testing::TempDir;

// The key must open the line in lower case, with "=" right after it. Blanks and a carriage return
// around the number are dropped and a plus sign is accepted. The largest value is 2^64 - 1; one
// more gives nothing instead of wrapping round to 0.
TEST(ProgressFrame, OnlyTheExactFrameKeyWithAnUnsignedNumber) {
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
      {"frame=42", 42},         {"frame=  42", 42},         {"frame=42 \r", 42},
      {"frame=+7", 7},          {"frame=0", 0},             {"frame=18446744073709551615", UINT64_MAX},
      {"frame=", std::nullopt}, {"frame=-1", std::nullopt}, {"frame=18446744073709551616", std::nullopt},
      {"frame=4 2", std::nullopt}, {"frame=N/A", std::nullopt}, {"frame_rate=25", std::nullopt},
      {"fps=25.0", std::nullopt}, {" frame=42", std::nullopt}, {"Frame=42", std::nullopt},
      {"frame=42\xff", std::nullopt}, {"progress=end", std::nullopt},
  };
  for (const auto& [line, frame] : cases) EXPECT_EQ(progress_frame(line), frame) << line;
}

TEST(ProgressEventRecord, KeysInOrder) {
  // Compares the text, not the parsed value, so the order of the keys is checked too.
  EXPECT_EQ(write_value(ProgressEvent{"j1", 120, 2400}).dump(), R"({"job_id":"j1","frame":120,"total":2400})");
}

// A stand-in ffmpeg that records its arguments and working directory, then runs `body`.
Platform fake_ffmpeg(const TempDir& dir, const std::string& body) {
  // The printf repeats its format for each argument, giving one line apiece, so an argument with a
  // space stays on one line and can be told from two. Both records are written before `body` runs,
  // so they exist even when it fails or kills itself.
  testing::make_executable_script(dir / "ffmpeg", "printf '%s\\n' \"$@\" > \"" + (dir / "argv").string() +
                                                      "\"\npwd > \"" + (dir / "cwd").string() + "\"\n" + body);
  Platform platform = default_platform();
  // With this as the sole tool folder, the script is found before any ffmpeg installed on the
  // machine.
  platform.tool_folders = {dir.path().string()};
  return platform;
}

// Checks each event's name on the way, so the tests that use it need to look only at the payloads.
std::vector<json> progress_payloads(const RecordingApp& app) {
  std::vector<json> out;
  for (const auto& [name, payload] : app.events()) {
    EXPECT_EQ(name, "klarvo:progress");
    out.push_back(payload);
  }
  return out;
}

using Ran = Result<Done, FfmpegFailure>;

TEST(RunFfmpegWithProgress, LeadingOptionsThenTheJobsArguments) {
  TempDir dir;
  RecordingApp app;
  const Platform platform = fake_ffmpeg(dir, "");
  // The fields are the job id, the total, the arguments and the working directory. An empty
  // directory means none was asked for.
  const Ran ran = run_ffmpeg_with_progress(app, {"j", 0, {"-i", "in put.mov", "out.mp4"}, ""}, platform);
  ASSERT_TRUE(ran.ok()) << ran.error().message;
  // The runner's own options come first. "-progress pipe:1" sends the progress lines to standard
  // output, where the runner reads them, and "-y" keeps ffmpeg from stopping to ask before it
  // overwrites a file.
  EXPECT_EQ(testing::read_file(dir / "argv"), "-y\n-hide_banner\n-nostats\n-progress\npipe:1\n-i\nin put.mov\nout.mp4\n");
  EXPECT_TRUE(app.events().empty());
}

TEST(RunFfmpegWithProgress, WorkingDirectoryWhenGiven) {
  TempDir dir, work;
  RecordingApp app;
  ASSERT_TRUE(run_ffmpeg_with_progress(app, {"j", 0, {}, work.path().string()}, fake_ffmpeg(dir, "")).ok());
  // The canonical form resolves links, so a temporary folder reached through one still matches
  // what pwd prints.
  EXPECT_EQ(testing::read_file(dir / "cwd"), std::filesystem::canonical(work.path()).string() + "\n");
}

TEST(RunFfmpegWithProgress, OneEventPerFrameLine) {
  TempDir dir;
  RecordingApp app;
  // Mixes frame lines with ones that must be passed over: other keys, an empty or negative number,
  // and one with the byte 0xFF before its 5. The loop writes 3000 lines of 40 bytes, 120,000 in
  // all, to standard error. That is more than a pipe holds by default on Linux, so a runner that
  // left it unread while waiting for standard output would hang.
  const std::string output =
      "printf 'frame=1\\nfps=0.0\\nframe_rate=25\\nprogress=continue\\n'\n"
      "printf 'frame=\\3775\\nframe=  42\\nframe=\\nframe=-1\\n'\n"
      "i=0; while [ $i -lt 3000 ]; do echo 'warning warning warning warning warning' >&2; i=$((i+1)); done\n"
      "printf 'frame=50\\r\\nprogress=end\\nframe=51'\n";
  ASSERT_TRUE(run_ffmpeg_with_progress(app, {"job-7", 0, {}, ""}, fake_ffmpeg(dir, output)).ok());
  std::vector<std::uint64_t> frames;
  for (const json& p : progress_payloads(app)) {
    EXPECT_EQ(p["job_id"], "job-7");
    EXPECT_EQ(p["total"], 0);
    frames.push_back(p["frame"].get<std::uint64_t>());
  }
  // 50 arrives with a carriage return, and 51 on a last line without a newline; both still count.
  EXPECT_EQ(frames, (std::vector<std::uint64_t>{1, 42, 50, 51}));
}

TEST(RunFfmpegWithProgress, TotalIsCopiedUnchanged) {
  TempDir dir;
  RecordingApp app;
  ASSERT_TRUE(run_ffmpeg_with_progress(app, {"a", 2400, {}, ""}, fake_ffmpeg(dir, "echo frame=120\n")).ok());
  // Must hold before the next line may index element 0.
  ASSERT_EQ(progress_payloads(app).size(), 1u);
  EXPECT_EQ(progress_payloads(app)[0].dump(), R"({"job_id":"a","frame":120,"total":2400})");
}

TEST(RunFfmpegWithProgress, Failures) {
  TempDir dir;
  struct Case {
    std::string body;
    std::string message;
    std::string detail = "";
  };
  // A script ended by a signal has no exit code and is reported as -1. The last case exits with 0
  // and still fails, because what it wrote to standard error says the output was not finished. The
  // detail is that text without its newline, and stays empty when nothing was written there.
  const std::vector<Case> cases = {
      {"echo frame=3\nexit 1\n", "ffmpeg avslutade med kod 1"},
      {"echo 'out.mp4: Invalid argument' >&2\nexit 234\n", "ffmpeg avslutade med kod 234",
       "out.mp4: Invalid argument"},
      {"echo frame=3\nkill -9 $$\n", "ffmpeg avslutade med kod -1"},
      {"kill -TERM $$\n", "ffmpeg avslutade med kod -1"},
      {"echo 'Error writing trailer of out.mp3: No space left on device' >&2\n", "utfilen kunde inte skrivas klart",
       "Error writing trailer of out.mp3: No space left on device"},
  };
  for (const Case& c : cases) {
    RecordingApp app;
    // Writes the script anew for each case in the same folder.
    const Ran ran = run_ffmpeg_with_progress(app, {"j", 0, {}, ""}, fake_ffmpeg(dir, c.body));
    ASSERT_FALSE(ran.ok()) << c.body;
    EXPECT_EQ(ran.error().message, c.message) << c.body;
    EXPECT_EQ(ran.error().detail, c.detail) << c.body;
    EXPECT_FALSE(ran.error().stopped) << c.body;
  }
}

TEST(RunFfmpegWithProgress, ARaisedStopEndsTheRunAsStopped) {
  TempDir dir;
  RecordingApp app;
  auto stop = std::make_shared<StopSignal>();
  // Raised before the run starts, so the runner has to notice a stop that is already there.
  // Otherwise the script would sleep for 30 seconds and end without an error.
  stop->raise();
  const Ran ran = run_ffmpeg_with_progress(app, {"j", 0, {}, "", stop}, fake_ffmpeg(dir, "sleep 30\n"));
  ASSERT_FALSE(ran.ok());
  EXPECT_TRUE(ran.error().stopped);
}

TEST(RunFfmpegWithProgress, ProgramThatCannotStart) {
  TempDir dir;
  testing::write_file(dir / "ffmpeg", "#!/bin/sh\n");  // not executable
  Platform platform = default_platform();
  platform.tool_folders = {dir.path().string()};
  RecordingApp app;
  const Ran ran = run_ffmpeg_with_progress(app, {"j", 0, {}, ""}, platform);
  ASSERT_FALSE(ran.ok());
  // A tool folder's file is taken without a look at its permissions, so the fault shows only when
  // the program is started.
  EXPECT_EQ(ran.error().message, "kunde inte starta ffmpeg: Permission denied (os error 13)");
  EXPECT_TRUE(app.events().empty());

  // The program itself is fine here. A working directory that does not exist fails the start in
  // the same way, with the system's own reason.
  const Ran no_folder =
      run_ffmpeg_with_progress(app, {"j", 0, {}, (dir / "missing").string()}, fake_ffmpeg(dir, ""));
  ASSERT_FALSE(no_folder.ok());
  EXPECT_EQ(no_folder.error().message, "kunde inte starta ffmpeg: No such file or directory (os error 2)");
}

TEST(RunFfmpegWithProgress, RealFfmpegReportsFrames) {
  TempDir dir;
  RecordingApp app;
  const std::string out = (dir / "out.mp4").string();
  // No platform is passed, so the real ffmpeg is used. One second at 10 frames a second makes 10
  // frames, which is why the last event must say 10 of 10.
  const Ran ran = run_ffmpeg_with_progress(
      app, {"real", 10, {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=1", "-c:v", "mpeg4", out}, ""});
  ASSERT_TRUE(ran.ok()) << ran.error().message;
  const std::vector<json> events = progress_payloads(app);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().dump(), R"({"job_id":"real","frame":10,"total":10})");
}

}  // namespace
}  // namespace klarvo
