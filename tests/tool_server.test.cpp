// klarvo-sips serving its runs from one started copy: each run answers exactly as a fresh start of
// the tool would, a stop still stops it, and the server comes back when it has gone and goes when
// klarvo goes.
#include "process/tool_server.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "support/test_support.h"

namespace klarvo {
namespace {

using namespace klarvo::testing;
using namespace std::chrono_literals;

std::string sips() { return default_platform().sips_program; }

// The arguments in cmdline are separated by zero bytes, which the string keeps, so a search
// reaches past the program name. A process that has gone, or has ended but not been waited for,
// gives an empty string.
std::string command_line(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The children of `parent`.
std::vector<pid_t> children_of(pid_t parent) {
  // Linux lists children under the thread that started them, so every task is read. Reading the
  // main thread's list alone would miss a server started from another thread.
  std::vector<pid_t> found;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(parent) + "/task")) {
    std::ifstream children(task.path() / "children");
    for (pid_t child; children >> child;) found.push_back(child);
  }
  return found;
}

// The tool servers among the children of `parent`.
std::vector<pid_t> servers_of(pid_t parent) {
  std::vector<pid_t> found;
  for (const pid_t child : children_of(parent)) {
    if (command_line(child).find("--serve") != std::string::npos) found.push_back(child);
  }
  return found;
}

// Polls every 20 ms. Signal 0 sends nothing and only asks whether the pid exists. That is not
// enough by itself: an ended child that nobody has waited for still exists, but its command line
// is empty, so the missing "--serve" counts as gone too.
bool gone_within(pid_t pid, std::chrono::milliseconds limit) {
  for (const auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (::kill(pid, 0) != 0 || command_line(pid).find("--serve") == std::string::npos) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST(ToolServer, ARunAnswersAsAFreshStartOfTheTool) {
  TempDir dir;
  const std::string photo = fixture("image/androidx_london.jpg").string();
  const std::string out = (dir / "out.png").string();
  const std::vector<std::vector<std::string>> cases = {
      {sips(), "-s", "format", "png", "-g", "all", photo, "--out", out},
      {sips(), "-g", "all", photo},
      {sips(), "-g", "all", (dir / "missing.jpg").string()},
      {sips(), "-s", "format", "bmp", photo, "--out", out},
  };
  for (const auto& argv : cases) {
    SCOPED_TRACE(argv[1] + " " + argv[2] + " " + argv[3]);
    // The fresh run sets what is expected, so no exit code or text is written down here. A run
    // that leaves no file counts as "", which makes "neither wrote one" compare equal.
    const auto fresh = run_capture(argv);
    const std::string fresh_bytes = fs::exists(out) ? read_file(out) : "";
    // Both runs write to the same path. Without this removal the fresh run's file could pass for
    // the served one's.
    fs::remove(out);
    const auto served = run_capture_served(sips(), argv);
    ASSERT_TRUE(fresh.ok() && served.ok());
    EXPECT_EQ(served.value().out, fresh.value().out);
    EXPECT_EQ(served.value().err, fresh.value().err);
    EXPECT_EQ(served.value().status.code, fresh.value().status.code);
    EXPECT_EQ(fs::exists(out) ? read_file(out) : "", fresh_bytes);
    fs::remove(out);
  }
  EXPECT_EQ(servers_of(::getpid()).size(), 1u) << "one server serves every run";
}

TEST(ToolServer, AStoppedRunEndsAndTheServerServesOn) {
  TempDir dir;
  // Noise takes the HEVC encoder some ten seconds at this size.
  const std::string noise = (dir / "noise.png").string();
  ASSERT_TRUE(run_capture({"vips", "gaussnoise", noise, "3000", "3000"}).value().status.success());
  auto stop = std::make_shared<StopSignal>();
  RunOptions options;
  options.stop = stop;
  // The served run blocks this thread, so the stop has to come from another one.
  std::thread stopper([&] {
    std::this_thread::sleep_for(500ms);
    stop->raise();
  });
  const auto started = std::chrono::steady_clock::now();
  const auto stopped =
      run_capture_served(sips(), {sips(), "-s", "format", "heic", noise, "--out", (dir / "noise.heic").string()}, options);
  // Joined before the first ASSERT: a failing ASSERT returns, and destroying a thread that is
  // still joinable ends the whole program.
  stopper.join();
  ASSERT_TRUE(stopped.ok());
  EXPECT_TRUE(stopped.value().status.stopped);
  EXPECT_FALSE(stopped.value().status.success());
  // The stop comes after 0.5 s and the full encode would take far longer, so an end within 3 s
  // shows that the stop was what ended it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  const auto next = run_capture_served(sips(), {sips(), "-g", "format", fixture("image/androidx_london.jpg").string()});
  ASSERT_TRUE(next.ok());
  EXPECT_TRUE(next.value().status.success()) << next.value().err;
}

// A run's priority, in steps below the highest, read from the 19th field of its stat.
int niceness_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat(std::istreambuf_iterator<char>(in), {});
  // The second field is the program's name in parentheses and may itself hold spaces or ")".
  // Searching for the last ")" and skipping two characters lands on field 3, where the count below
  // begins.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int number = 3; number <= 19 && fields >> field; ++number) {
  }
  return std::stoi(field);
}

TEST(ToolServer, ARunAskedBelowKlarvosPriorityRunsThere) {
  TempDir dir;
  const std::string noise = (dir / "noise.png").string();
  ASSERT_TRUE(run_capture({"vips", "gaussnoise", noise, "3000", "3000"}).value().status.success());
  // Starts the server before the measured run, so that its pid is known and the watcher can look
  // among its children.
  ASSERT_TRUE(run_capture_served(sips(), {sips(), "-g", "format", noise}).value().status.success());  // a server
  const std::vector<pid_t> server = servers_of(::getpid());
  ASSERT_EQ(server.size(), 1u);
  auto stop = std::make_shared<StopSignal>();
  RunOptions options;
  options.stop = stop;
  options.niceness = 7;
  // Nice values add up and end at 19, the lowest priority: a server at 0 gives 7, one at 15 gives
  // 19 and not 22.
  const int expected = std::min(niceness_of(server[0]) + 7, 19);
  // Written by the watcher and read after its join, so it needs no lock. While empty it differs
  // from any number, which keeps the watcher looking.
  std::optional<int> seen;
  std::thread watcher([&] {
    // Until the run shows the priority asked for: it may be seen in the moment after its fork.
    for (const auto end = std::chrono::steady_clock::now() + 5s; seen != expected && std::chrono::steady_clock::now() < end;) {
      const std::vector<pid_t> runs = children_of(server[0]);
      if (!runs.empty()) seen = niceness_of(runs[0]);
      std::this_thread::sleep_for(10ms);
    }
    // Raised whether or not the priority was seen, so that the long encode need not run to its
    // end. The run's own success is therefore not checked below.
    stop->raise();
  });
  const auto run = run_capture_served(sips(), {sips(), "-s", "format", "heic", noise, "--out", (dir / "n.heic").string()}, options);
  watcher.join();
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(seen.has_value()) << "the run was never seen";
  EXPECT_EQ(*seen, expected);
  EXPECT_EQ(niceness_of(server[0]), niceness_of(::getpid())) << "the server itself stays at klarvo's priority";
}

TEST(ToolServer, AServerThatWentAwayIsStartedAgain) {
  const std::vector<std::string> argv = {sips(), "-g", "format", fixture("image/androidx_london.jpg").string()};
  ASSERT_TRUE(run_capture_served(sips(), argv).value().status.success());
  const std::vector<pid_t> before = servers_of(::getpid());
  ASSERT_EQ(before.size(), 1u);
  ::kill(before[0], SIGKILL);
  // The kill takes effect a moment later. Without the wait, the next run could still meet the old
  // server.
  ASSERT_TRUE(gone_within(before[0], 2s));
  const auto again = run_capture_served(sips(), argv);
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again.value().status.success()) << again.value().err;
  // The lists hold pids, so a server started anew makes them differ even though each holds one.
  EXPECT_NE(servers_of(::getpid()), before);
}

TEST(ToolServer, AProgramThatCannotServeIsStartedAfresh) {
  const auto missing = run_capture_served("/no/such/tool", {"/no/such/tool", "-g", "all"});
  ASSERT_FALSE(missing.ok());
  // The caller gets the same error text as from a plain start, so it need not know that a server
  // was tried.
  EXPECT_EQ(missing.error().text, run_capture({"/no/such/tool"}).error().text);
  // `true` takes no socket: the server it would be ends at once, and the run is started as it is.
  const auto plain = run_capture_served("/bin/true", {"/bin/true"});
  ASSERT_TRUE(plain.ok());
  EXPECT_TRUE(plain.value().status.success());
}

TEST(ToolServer, TheServerEndsWithKlarvo) {
  BridgeSession bridge;
  bridge.send(R"({"id":1,"cmd":"get_image_info","args":{"path":")" + fixture("image/androidx_london.jpg").string() +
              R"("}})");
  // Waiting for the answer ensures that the request has been served before the servers are listed.
  ASSERT_FALSE(bridge.read_until([](const json& line) { return line.value("id", 0) == 1; }, 10s).is_null());
  const std::vector<pid_t> servers = servers_of(bridge.pid());
  // The pid is taken while the bridge lives; once its parent is dead the server is no longer among
  // the bridge's children.
  ASSERT_EQ(servers.size(), 1u);
  ::kill(bridge.pid(), SIGKILL);
  bridge.wait_exit(5s);
  // SIGKILL cannot be caught, so the bridge has no chance to clean up and the server has to end
  // without being told by it.
  EXPECT_TRUE(gone_within(servers[0], 3s));
}

}  // namespace
}  // namespace klarvo
