// The process module against real programs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "process/process.h"
#include "support/env_guard.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

using testing::TempDir;

TEST(RunCapture, CollectsBothStreamsEvenWhenOneIsLarge) {
  // A megabyte on standard error before anything on standard output: a reader that drained only
  // standard output would stall the program forever.
  auto run = run_capture({"sh", "-c", "head -c 1048576 /dev/zero >&2; printf out; exit 3"});
  // A non-zero exit is no error of the run itself: ok() holds although the script exits with 3,
  // and the code is found in status.
  ASSERT_TRUE(run.ok()) << run.error().text;
  EXPECT_EQ(run.value().err.size(), 1048576u);
  EXPECT_EQ(run.value().out, "out");
  EXPECT_EQ(run.value().status.code, 3);
  EXPECT_FALSE(run.value().status.success());
}

TEST(RunCapture, PassesArgumentsUnchangedAndGivesAnEmptyInput) {
  // No shell sits in between, so the quotes and $HOME stay literal. printf reuses its format for
  // each argument, and the final empty one shows up as the second of the two closing bars.
  auto run = run_capture({"printf", "%s|", "a b", "'q'", "$HOME", ""});
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run.value().out, "a b|'q'|$HOME||");
  // cat ends only at the end of its input, so this returns because the child's standard input is
  // empty rather than the terminal of the test run.
  auto input = run_capture({"cat"});
  ASSERT_TRUE(input.ok());
  EXPECT_EQ(input.value().out, "");
  EXPECT_TRUE(input.value().status.success());
}

TEST(RunCapture, RunsInTheGivenWorkingDirectory) {
  TempDir dir;
  RunOptions options;
  options.working_directory = dir.path().string();
  auto run = run_capture({"pwd"}, options);
  ASSERT_TRUE(run.ok());
  // The comparison is exact, so the path of TempDir has to be spelled the way pwd prints it.
  EXPECT_EQ(run.value().out, dir.path().string() + "\n");
}

// nice(1) without arguments prints the priority it runs at, as steps below the highest.
TEST(RunCapture, RunsAsManyStepsBelowKlarvosPriorityAsAsked) {
  // getpriority may rightly return -1, so only errno tells a failure from a priority, and it has
  // to be cleared first.
  errno = 0;
  const int own = ::getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);
  // Niceness adds to the current priority and stops at 19, the lowest Linux has: from 0, asking
  // for 5 gives 5 and asking for 40 gives 19. A negative value leaves the priority as it is.
  for (const auto& [niceness, expected] : {std::pair{0, own}, {5, std::min(own + 5, 19)}, {40, 19}, {-5, own}}) {
    SCOPED_TRACE(niceness);
    RunOptions options;
    options.niceness = niceness;
    auto run = run_capture({"nice"}, options);
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run.value().out, std::to_string(expected) + "\n");
  }
}

TEST(Process, AMissingProgramCannotBeStartedAndSaysWhy) {
  // One name holds a slash and is used as a path, the other is searched for in PATH; both must end
  // in the same message. The failure comes back as an error of the run, not as an exit code such
  // as a shell's 127.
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
  // $$ is the shell's own process id, so the started program itself dies by the signal. The run
  // still counts as ok; only the code is absent.
  auto capture = run_capture({"sh", "-c", "kill -KILL $$"});
  ASSERT_TRUE(capture.ok());
  EXPECT_FALSE(capture.value().status.code.has_value());
  auto discard = run_discard({"sh", "-c", "kill -TERM $$"});
  ASSERT_TRUE(discard.ok());
  EXPECT_FALSE(discard.value().code.has_value());
}

TEST(RunProgress, HandsOverEveryLineAsItComes) {
  std::vector<std::string> lines;
  // The 200000 bytes on standard error exceed a Linux pipe's default 64 KiB, so frame=3 arrives
  // only if that stream is drained meanwhile. The last line, end, has no newline and must be
  // handed over all the same.
  auto run = run_progress({"sh", "-c", "printf 'frame=1\\nfps=2\\n'; head -c 200000 /dev/zero >&2; printf 'frame=3\\nend'"},
                          [&](std::string_view line) { lines.emplace_back(line); });
  ASSERT_TRUE(run.ok());
  EXPECT_TRUE(run.value().success());
  EXPECT_EQ(lines, (std::vector<std::string>{"frame=1", "fps=2", "frame=3", "end"}));
}

TEST(RunProgress, LinesLongerThanTheBufferArriveWhole) {
  std::vector<std::string> lines;
  // tr turns 20000 zero bytes into one line of x, which must reach the callback as a single call
  // and not in pieces.
  auto run = run_progress({"sh", "-c", "head -c 20000 /dev/zero | tr '\\0' x; echo; echo short"},
                          [&](std::string_view line) { lines.emplace_back(line); });
  ASSERT_TRUE(run.ok());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(20000, 'x'));
  EXPECT_EQ(lines[1], "short");
}

TEST(RunProgress, KeepsTheLastLinesOfStandardError) {
  auto run = run_progress({"sh", "-c", "i=0; while [ $i -lt 100 ]; do echo \"err $i\" >&2; i=$((i+1)); done; exit 1"},
                          [](std::string_view) {});
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run.value().code, 1);
  const std::string& tail = run.value().err_tail;
  // Of err 0 to err 99 the last 32 lines remain, 68 to 99, joined by newlines but without one at
  // the end.
  EXPECT_TRUE(tail.starts_with("err 68\n")) << tail;
  EXPECT_TRUE(tail.ends_with("err 99")) << tail;
}

TEST(Process, AChildHasOnlyItsStandardStreams) {
  const int leaked = open("/dev/null", O_RDONLY);  // deliberately not close-on-exec
  // Descriptors 0 to 2 are the child's standard streams anyway; only a higher number can show that
  // a stray one is not passed on.
  ASSERT_GE(leaked, 3);
  auto run = run_capture({"ls", "/proc/self/fd"});
  // Closed before the assertions, since a failing ASSERT returns from the test at once.
  close(leaked);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run.value().out, "0\n1\n2\n3\n");  // 3 is ls's own listing of the folder
}

// What the application keeps for itself never reaches a child; the rest of its environment does.
TEST(Process, AChildDoesNotInheritWhatTheApplicationKeeps) {
  testing::EnvGuard env;
  env.set("KLARVO_TEST_KEPT", "mine");
  env.set("KLARVO_TEST_PASSED_ON", "theirs");
  keep_from_children({"KLARVO_TEST_KEPT"});
  const auto run = run_capture({"env"});
  // Clears the list before the assertions, so that a failing ASSERT cannot leave it in force for
  // later tests.
  keep_from_children({});
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run.value().out.find("KLARVO_TEST_KEPT"), std::string::npos);
  EXPECT_NE(run.value().out.find("KLARVO_TEST_PASSED_ON=theirs\n"), std::string::npos);
}

// One way of ending a program early: with time_limit set the limit ends it, otherwise a raised
// StopSignal does. The run must return within at_most_seconds, far below the 30 seconds the script
// would sleep.
struct StopCase {
  const char* name;
  const char* script;
  bool time_limit;
  double at_most_seconds;
};

TEST(Process, StopSignalAndTimeLimitEndTheProgram) {
  // In the second case the shell ignores SIGTERM, and its background sleep inherits that, so
  // SIGTERM alone ends neither. The wider bound of 3.5 seconds leaves room for a harder signal to
  // follow.
  const std::vector<StopCase> cases = {
      {"stopped", "sleep 30", false, 1.0},
      {"stopped_ignoring_term", "trap '' TERM; sleep 30 & wait; sleep 30", false, 3.5},
      {"timed_out", "sleep 30", true, 1.0},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    auto stop = std::make_shared<StopSignal>();
    if (c.time_limit) {
      options.time_limit = std::chrono::milliseconds(200);
    } else {
      options.stop = stop;
      // Raised before the program starts, so a signal that is already up must still take effect on
      // a later run.
      stop->raise();
    }
    const auto started = std::chrono::steady_clock::now();
    auto run = run_progress({"sh", "-c", c.script}, [](std::string_view) {}, options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(run.ok());
    EXPECT_FALSE(run.value().success());
    // Exactly one of stopped and timed_out is set, which lets a caller tell the two endings apart.
    EXPECT_EQ(run.value().stopped, !c.time_limit);
    EXPECT_EQ(run.value().timed_out, c.time_limit);
    EXPECT_LT(seconds, c.at_most_seconds);
  }
}

// Eight runs from eight threads sharing two slots: each program notes how many others run beside it.
TEST(Process, RunsSharingSlotsTakeTurns) {
  TempDir dir;
  // Each program counts the running.* files before it adds its own, so it notes only the others.
  // With two slots that is 0 or 1; a 2 would mean three ran at once.
  const std::string script = "cd '" + dir.path().string() + "'; n=$(ls | grep -c '^running'); echo $n >> seen; "
                             "touch running.$$; sleep 0.1; rm running.$$";
  RunSlots slots(2);
  RunOptions options;
  options.slots = &slots;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // The three ways of waiting all hold their slot until the program is reaped.
    threads.emplace_back([&, i] {
      if (i % 3 == 0) (void)run_capture({"sh", "-c", script}, options);
      if (i % 3 == 1) (void)run_progress({"sh", "-c", script}, [](std::string_view) {}, options);
      if (i % 3 == 2) (void)run_discard({"sh", "-c", script}, options);
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::string seen = testing::read_file(dir / "seen");
  // Eight lines show that every run got its turn; the digits alone would also pass if some had
  // never started.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), '\n'), 8);
  EXPECT_EQ(seen.find_first_not_of("01\n"), std::string::npos) << seen;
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
  // Polls for up to two seconds, 100 times 20 ms, so a slow machine does not fail the test.
  for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i) usleep(20000);
  EXPECT_TRUE(std::filesystem::exists(marker));
  // The marker appears just before the shell exits, so the reaper gets a moment to collect it.
  usleep(50000);
  // No zombie left: the background reaper collected it.
  auto zombies = run_capture({"sh", "-c", "ps -o stat= --ppid " + std::to_string(getpid()) + " | grep -c Z || true"});
  ASSERT_TRUE(zombies.ok());
  EXPECT_EQ(zombies.value().out, "0\n");
}

}  // namespace
}  // namespace klarvo
