// The process module against real programs.
#include <gtest/gtest.h>

#include "runner/process.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

using testing::TempDir;

TEST(RunCapture, CollectsBothStreamsEvenWhenOneIsLarge) {
  // A megabyte on standard error before anything on standard output: a reader that drained only
  // standard output would stall the program forever.
  auto run = run_capture({"sh", "-c", "head -c 1048576 /dev/zero >&2; printf out; exit 3"});
  ASSERT_TRUE(run.ok()) << run.error().text;
  EXPECT_EQ(run.value().err.size(), 1048576u);
  EXPECT_EQ(run.value().out, "out");
  EXPECT_EQ(run.value().status.code, 3);
  EXPECT_FALSE(run.value().status.success());
}

TEST(RunCapture, PassesArgumentsUnchangedAndGivesAnEmptyInput) {
  auto run = run_capture({"printf", "%s|", "a b", "'q'", "$HOME", ""});
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run.value().out, "a b|'q'|$HOME||");
  auto input = run_capture({"cat"});
  ASSERT_TRUE(input.ok());
  EXPECT_EQ(input.value().out, "");
  EXPECT_TRUE(input.value().status.success());
}

TEST(RunCapture, RunsInTheGivenWorkingDirectory) {
  TempDir dir;
  auto run = run_capture({"pwd"}, {.working_directory = dir.path().string()});
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run.value().out, dir.path().string() + "\n");
}

TEST(Process, AMissingProgramCannotBeStartedAndSaysWhy) {
  for (const char* program : {"/nonexistent/klarvo-tool", "klarvo-no-such-program"}) {
    auto run = run_capture({program});
    ASSERT_FALSE(run.ok());
    EXPECT_EQ(run.error().text, "No such file or directory (os error 2)");
  }
  TempDir dir;
  testing::write_file(dir / "not-executable", "#!/bin/sh\n");
  auto denied = run_discard({(dir / "not-executable").string()});
  ASSERT_FALSE(denied.ok());
  EXPECT_EQ(denied.error().text, "Permission denied (os error 13)");
  EXPECT_FALSE(launch({"/nonexistent/klarvo-open"}, LaunchStreams::kNull).ok());
}

TEST(Process, AProgramEndedBySignalHasNoExitCode) {
  auto capture = run_capture({"sh", "-c", "kill -KILL $$"});
  ASSERT_TRUE(capture.ok());
  EXPECT_FALSE(capture.value().status.code.has_value());
  auto discard = run_discard({"sh", "-c", "kill -TERM $$"});
  ASSERT_TRUE(discard.ok());
  EXPECT_FALSE(discard.value().code.has_value());
}

TEST(RunProgress, HandsOverEveryLineAsItComes) {
  std::vector<std::string> lines;
  auto run = run_progress({"sh", "-c", "printf 'frame=1\\nfps=2\\n'; head -c 200000 /dev/zero >&2; printf 'frame=3\\nend'"},
                          [&](std::string_view line) { lines.emplace_back(line); });
  ASSERT_TRUE(run.ok());
  EXPECT_TRUE(run.value().success());
  EXPECT_EQ(lines, (std::vector<std::string>{"frame=1", "fps=2", "frame=3", "end"}));
}

TEST(RunProgress, LinesLongerThanTheBufferArriveWhole) {
  std::vector<std::string> lines;
  auto run = run_progress({"sh", "-c", "head -c 20000 /dev/zero | tr '\\0' x; echo; echo short"},
                          [&](std::string_view line) { lines.emplace_back(line); });
  ASSERT_TRUE(run.ok());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(20000, 'x'));
  EXPECT_EQ(lines[1], "short");
}

TEST(RunInherit, WaitsAndReportsTheExitCode) {
  auto run = run_inherit({"sh", "-c", "exit 4"});
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run.value().code, 4);
}

TEST(Launch, DoesNotWaitAndReapsTheChild) {
  TempDir dir;
  const auto marker = dir / "ran";
  ASSERT_TRUE(launch({"sh", "-c", "sleep 0.2; touch '" + marker.string() + "'"}, LaunchStreams::kNull).ok());
  EXPECT_FALSE(std::filesystem::exists(marker));  // still sleeping: launch returned at once
  for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i) usleep(20000);
  EXPECT_TRUE(std::filesystem::exists(marker));
  usleep(50000);
  // No zombie left: the background reaper collected it.
  auto zombies = run_capture({"sh", "-c", "ps -o stat= --ppid " + std::to_string(getpid()) + " | grep -c Z || true"});
  ASSERT_TRUE(zombies.ok());
  EXPECT_EQ(zombies.value().out, "0\n");
}

}  // namespace
}  // namespace klarvo
