// The running jobs: one writer per output, cancelling by id, and how klarvo-bridge ends its jobs.
#include "app/job_registry.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <set>
#include <thread>

#include "jobs/output_naming.h"
#include "presets.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::BridgeSession;
using testing::TempDir;

TEST(JobRegistry, OneWriterPerOutputUntilTheJobEnds) {
  TempDir dir;
  JobRegistry registry;
  const std::string out = (dir / "clip_h264.mp4").string();
  // The link leads back to the folder itself, so "linked/clip_h264.mp4" is the same output by
  // another path.
  fs::create_directory_symlink(dir.path(), dir / "linked");
  {
    // The ticket holds the output for as long as it lives, here to the end of the block.
    Result<JobTicket, Text> first = registry.enter("a", out);
    ASSERT_TRUE(first);
    // None of these files exists, nor does the folder "x", so sameness has to be worked out from
    // the paths, with links and dots resolved.
    for (const std::string& same : {out, (dir / "." / "clip_h264.mp4").string(), (dir / "x" / ".." / "clip_h264.mp4").string(),
                                    (dir / "linked" / "clip_h264.mp4").string()}) {
      const Result<JobTicket, Text> second = registry.enter("b", same);
      ASSERT_FALSE(second) << same;
      EXPECT_EQ(second.error(), "en annan körning skriver redan till clip_h264.mp4");
    }
    EXPECT_TRUE(registry.enter("c", (dir / "clip_h265.mp4").string()));  // entered and left at once
    EXPECT_TRUE(registry.enter("d", ""));                                  // no known output
    // Only "a" counts: the tickets of "c" and "d" were temporaries and went with their statements,
    // and the refused "b" never entered.
    EXPECT_EQ(registry.running(), 1u);
  }
  EXPECT_EQ(registry.running(), 0u);
  // The same output is free again once the first ticket is gone.
  EXPECT_TRUE(registry.enter("b", out));
}

TEST(JobRegistry, CancelRaisesTheStopOfThatIdOnly) {
  JobRegistry registry;
  Result<JobTicket, Text> a = registry.enter("a", "/x/a.mp4");
  Result<JobTicket, Text> b = registry.enter("b", "/x/b.mp4");
  ASSERT_TRUE(a && b);
  // The answer says whether a job with that id was there to cancel.
  EXPECT_FALSE(registry.cancel("c"));
  EXPECT_TRUE(registry.cancel("a"));
  EXPECT_TRUE(a.value().stop()->raised());
  EXPECT_FALSE(b.value().stop()->raised());

  registry.cancel_all();
  EXPECT_TRUE(b.value().stop()->raised());
  // cancel_all also closes the registry: a job that comes after it is refused with "avbruten", the
  // text a cancelled job answers with.
  const Result<JobTicket, Text> later = registry.enter("d", "/x/d.mp4");
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error(), "avbruten");
}

// A job is in the registry from the moment its request is read: a cancel before it names its output
// stops it, and it can then claim nothing.
TEST(JobRegistry, AReservedJobIsCancellableBeforeItStarts) {
  JobRegistry registry;
  // Reserving gives the job its id and its stop, but no output yet; it already counts as running.
  JobTicket reserved = registry.reserve("a");
  EXPECT_EQ(registry.running(), 1u);
  EXPECT_TRUE(registry.cancel("a"));
  EXPECT_TRUE(reserved.stop()->raised());
  // The output is free, so it is the raised stop that makes the claim fail.
  const Result<Done, Text> claimed = reserved.claim("/x/a.mp4");
  ASSERT_FALSE(claimed);
  EXPECT_EQ(claimed.error(), "avbruten");

  JobTicket b = registry.reserve("b");
  EXPECT_TRUE(b.claim("/x/b.mp4"));
  // An output claimed through a reserved ticket keeps others out just as one taken by enter does.
  EXPECT_FALSE(registry.enter("c", "/x/b.mp4"));
  registry.cancel_all();
  // reserve hands out a ticket even after cancel_all, where enter refuses. The job learns of it
  // from the stop, which is already raised.
  EXPECT_TRUE(registry.reserve("d").stop()->raised());
}

TEST(JobCommands, CancelOfAnUnknownIdIsFalseAndSystemInfoCountsProcessors) {
  const std::vector<json> lines = testing::run_bridge({
      R"({"id":1,"cmd":"cancel_job","args":{"job_id":"nobody"}})",
      R"({"id":2,"cmd":"get_system_info"})",
      R"({"id":3,"cmd":"cancel_job","args":{}})",
  });
  // An id nobody has is answered with false, not with an error; only a missing argument gives
  // "err".
  EXPECT_EQ(testing::answer_for(lines, 1)["ok"], false);
  const json info = testing::answer_for(lines, 2)["ok"];
  ASSERT_TRUE(info["cpu_count"].is_number_unsigned()) << info;
  EXPECT_GE(info["cpu_count"].get<unsigned>(), 1u);
  EXPECT_EQ(testing::answer_for(lines, 3)["err"], "invalid args `job_id` for command `cancel_job`: missing field `job_id`");
}

// A 60 s clip, made once: long enough to be running whenever a test acts on it.
const fs::path& long_clip() {
  // Both statics are set up on the first call and shared by the tests that follow. The folder
  // comes first because the clip is written into it. Tests copy the clip and never work on this
  // one.
  static TempDir dir;
  static const fs::path clip = [] {
    const fs::path made = dir / "long.mov";
    testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=640x360:rate=25", "-t", "60", "-c:v", "mpeg4", "-q:v", "8",
                     made.string()});
    return made;
  }();
  return clip;
}

// Built as JSON so that paths with spaces or quotes are escaped. The request goes one level down,
// under "req".
std::string job_line(int id, const std::string& job_id, const fs::path& source, const std::string& preset_id) {
  const json req = {{"job_id", job_id}, {"path", source.string()}, {"preset_id", preset_id}};
  return json{{"id", id}, {"cmd", "run_job"}, {"args", {{"req", req}}}}.dump();
}

std::string run_job_line(int id, const std::string& job_id, const fs::path& source) {
  return job_line(id, job_id, source, "video_h264_mp4");
}

std::string cancel_line(int id, const std::string& job_id) {
  return json{{"id", id}, {"cmd", "cancel_job"}, {"args", {{"job_id", job_id}}}}.dump();
}

auto answer_to(int id) {
  // Events carry no id, and reading a missing key of a const json is not allowed, so contains has
  // to come first.
  return [id](const json& line) { return line.contains("id") && line["id"] == id; };
}

auto progress_of(const std::string& job_id) {
  return [job_id](const json& line) {
    // The payload is looked at only once the line is known to be a progress event.
    return line.value("event", "") == "klarvo:progress" && line["payload"].value("job_id", "") == job_id;
  };
}

// The pending files of running jobs have names that start with ".klarvo-"; only the folder itself
// is listed, not its subfolders.
std::vector<std::string> hidden_files(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with(".klarvo-")) found.push_back(entry.path().string());
  }
  return found;
}

// Waits until a hidden file in `dir` has something in it: the job's tool is writing its output.
bool output_being_written(const fs::path& dir) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const std::string& hidden : hidden_files(dir)) {
      // The file may be renamed or removed between the listing and this question. file_size then
      // returns the largest value there is, which is above 0, so the error has to be looked at
      // too.
      std::error_code ignored;
      if (fs::file_size(hidden, ignored) > 0 && !ignored) return true;
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// The processes whose parent is `parent`, and whose command line holds `text`.
std::vector<pid_t> children_of(pid_t parent, const std::string& text = "") {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only the entries of /proc with all-digit names are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat_file(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
    // The line reads like "123 (name) S 45 ...". The name may itself hold spaces and parentheses,
    // so the fields are counted from the last ")"; the first two after it are the state and the
    // parent.
    const std::size_t after_name = stat.rfind(')');
    // A process that ended after the listing leaves nothing to read and is passed over.
    if (after_name == std::string::npos) continue;
    std::istringstream rest(stat.substr(after_name + 2));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid != parent) continue;
    std::ifstream cmdline_file(entry.path() / "cmdline");
    const std::string cmdline((std::istreambuf_iterator<char>(cmdline_file)), std::istreambuf_iterator<char>());
    // Arguments are separated by NUL bytes here, so `text` has to lie within one argument. An
    // empty text matches any child.
    if (cmdline.find(text) != std::string::npos) found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

// The answer to request `id`, among the lines read so far or those still to come.
json answer_in(BridgeSession& bridge, int id, std::chrono::milliseconds limit) {
  // An earlier wait may have read past this answer while looking for another, so the lines already
  // read are searched first.
  for (const json& line : bridge.lines()) {
    if (answer_to(id)(line)) return line;
  }
  return bridge.read_until(answer_to(id), limit);
}

// A cancel read in the same write as its run_job, before any worker has started the job, stops it:
// the job answers "avbruten" and writes nothing. Repeated, since the two race inside klarvo-bridge.
TEST(JobCommands, ACancelInTheSameWriteAsItsJobIsNeverLost) {
  TempDir dir;
  const fs::path source = dir / "stor bild.jpg";
  fs::copy_file(testing::big_picture(), source);
  const std::string before = testing::read_file(source);
  BridgeSession bridge;
  for (int attempt = 0; attempt < 12; ++attempt) {
    SCOPED_TRACE(attempt);
    const std::string job_id = "job-" + std::to_string(attempt);
    // Odd ids for the jobs and even ones for the cancels: 1 and 2 in the first attempt, 23 and 24
    // in the last.
    const int run = 2 * attempt + 1, cancel = 2 * attempt + 2;
    bridge.send(job_line(run, job_id, source, "image_tiff") + "\n" + cancel_line(cancel, job_id));
    // The two answers may come in either order, which answer_in allows for.
    const json job = answer_in(bridge, run, 60s);
    EXPECT_EQ(job["ok"]["message"], "avbruten") << job;
    EXPECT_EQ(answer_in(bridge, cancel, 10s)["ok"], true);
    // The source is alone in the folder: neither an output nor a pending file was left.
    for (const auto& entry : fs::directory_iterator(dir.path())) EXPECT_EQ(entry.path(), source);
  }
  EXPECT_EQ(testing::read_file(source), before);
}

// How a running job is ended from outside, and what it must then answer.
enum class Ending { kCancel, kSignalBridge, kKillImageRun, kKillToolServer };
struct EndingCase {
  const char* name;
  // A picture job when true, otherwise a video job on the long clip.
  bool still;
  Ending ending;
  std::string message;
  int signal = 0;  // for kSignalBridge
};
// Found by GoogleTest through its name; failures then show the case's name and not its bytes.
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class EndedJob : public ::testing::TestWithParam<EndingCase> {};

// However a job is ended while its tool writes, the tool's files and klarvo's go with it, the source
// stays as it was, and a killed image run says why it failed.
TEST_P(EndedJob, LeavesNoHiddenFileAndTheSourceAsItWas) {
  const EndingCase& c = GetParam();
  TempDir dir;
  const fs::path source = dir / (c.still ? "stor bild.jpg" : "lang film.mov");
  fs::copy_file(c.still ? testing::big_picture() : long_clip(), source);
  const std::string before = testing::read_file(source);
  BridgeSession bridge;
  bridge.send(job_line(1, "job", source, c.still ? "image_png" : "video_h264_mp4"));
  // Ending the job earlier could hit it before there is a tool or a file to clean up, and the
  // checks below would then pass without showing anything.
  ASSERT_TRUE(output_being_written(dir.path())) << "the job ended before its tool wrote";

  // Looked up before the job is ended, while the server is still a child of the bridge.
  const std::vector<pid_t> servers = children_of(bridge.pid(), "--serve");
  switch (c.ending) {
    case Ending::kCancel: bridge.send(cancel_line(2, "job")); break;
    case Ending::kSignalBridge: ASSERT_EQ(kill(bridge.pid(), c.signal), 0); break;
    case Ending::kKillImageRun: {
      ASSERT_EQ(servers.size(), 1u);
      // An image run is a child of the server, not of the bridge, so it is looked for one level
      // further down.
      const std::vector<pid_t> runs = children_of(servers.front());  // forked, so named as the server is
      ASSERT_FALSE(runs.empty());
      for (const pid_t run : runs) ASSERT_EQ(kill(run, SIGKILL), 0);
      break;
    }
    case Ending::kKillToolServer:
      ASSERT_EQ(servers.size(), 1u);
      ASSERT_EQ(kill(servers.front(), SIGKILL), 0);
      break;
  }
  // Asked of each ending, the signals included: the bridge must answer the job before it exits.
  // The answer to the cancel, id 2, is read past.
  const json answer = bridge.read_until(answer_to(1), 30s);
  // The outer "ok" says that the command was answered, the inner one whether the job succeeded.
  EXPECT_EQ(answer["ok"]["ok"], false) << answer;
  EXPECT_EQ(answer["ok"]["message"], c.message) << answer;
  // Only the signalled bridge ends by itself; in the other cases it is still there, waiting for
  // requests.
  if (c.ending == Ending::kSignalBridge) {
    const std::optional<int> status = bridge.wait_exit(10s);
    ASSERT_TRUE(status) << "klarvo-bridge did not end";
    // It exits by itself with 128 plus the signal, 143 for SIGTERM, and isn't itself ended by the
    // signal.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + c.signal) << *status;  // as Unix tools end
  }
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
  EXPECT_EQ(testing::read_file(source), before);
}

// Expected for the killed server as well as for the killed run: the server's end takes its run
// along, and the job reports the same cause.
const std::string kKilledRun = "sips misslyckades: avslutades av signal 9 (SIGKILL)";

INSTANTIATE_TEST_SUITE_P(
    Cases, EndedJob,
    ::testing::Values(EndingCase{"cancel_still", true, Ending::kCancel, "avbruten"},
                      EndingCase{"sigterm_bridge_still", true, Ending::kSignalBridge, "avbruten", SIGTERM},
                      EndingCase{"sigterm_bridge_video", false, Ending::kSignalBridge, "avbruten", SIGTERM},
                      EndingCase{"sighup_bridge_still", true, Ending::kSignalBridge, "avbruten", SIGHUP},
                      EndingCase{"sigint_bridge_still", true, Ending::kSignalBridge, "avbruten", SIGINT},
                      EndingCase{"killed_image_run", true, Ending::kKillImageRun, kKilledRun},
                      EndingCase{"killed_tool_server", true, Ending::kKillToolServer, kKilledRun}),
    [](const auto& test) { return std::string(test.param.name); });

// A klarvo-bridge killed outright cannot remove its pending file; the next job in that folder does,
// and it never takes the pending file of a job still running there.
TEST(LeftBehind, AKilledBridgesFileGoesWithTheNextJobThereAndALiveJobsFileStays) {
  TempDir dir;
  const fs::path source = dir / "lang film.mov", still = dir / "blomma.jpg";
  fs::copy_file(long_clip(), source);
  fs::copy_file(testing::fixture("image/pillow_flower2.jpg"), still);
  {
    BridgeSession killed;
    killed.send(run_job_line(1, "long", source));
    ASSERT_TRUE(output_being_written(dir.path()));
    // SIGKILL can't be caught, so this bridge gets no chance to remove its pending file.
    ASSERT_EQ(kill(killed.pid(), SIGKILL), 0);
    ASSERT_TRUE(killed.wait_exit(5s));
  }
  const std::vector<std::string> left = hidden_files(dir.path());
  ASSERT_EQ(left.size(), 1u) << "the killed bridge's pending file";

  BridgeSession bridge;
  // The same source and so the same output: the dead bridge's claim on it must not stand in the
  // way.
  bridge.send(run_job_line(1, "long", source));
  ASSERT_FALSE(bridge.read_until(progress_of("long"), 30s).is_null()) << "the job never reported progress";
  const std::vector<std::string> live = hidden_files(dir.path());
  ASSERT_EQ(live.size(), 1u);
  // One file, and not the one left behind: the new job has removed the old file and made its own,
  // under another name.
  EXPECT_NE(live, left);

  // A second job in the same folder tidies up there too, while the first one is still writing.
  bridge.send(job_line(2, "still", still, "image_png"));
  const json still_answer = bridge.read_until(answer_to(2), 60s);
  EXPECT_EQ(still_answer["ok"]["ok"], true) << still_answer;
  // The live job's file is still there, and the finished picture has left no hidden file of its
  // own.
  EXPECT_EQ(hidden_files(dir.path()), live);

  bridge.send(cancel_line(3, "long"));
  EXPECT_EQ(bridge.read_until(answer_to(1), 30s)["ok"]["message"], "avbruten");
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

class LongJob : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(long_clip().empty());
    // Each test gets its own copy, so it can compare the source afterwards and doesn't disturb the
    // others.
    fs::copy_file(long_clip(), source);
  }

  // Starts job "long" and returns once ffmpeg reports progress.
  void start(BridgeSession& bridge) {
    bridge.send(run_job_line(1, "long", source));
    ASSERT_FALSE(bridge.read_until(progress_of("long"), 30s).is_null()) << "the job never reported progress";
  }

  // Recognised by the test's own folder in the process, so an ffmpeg of some other test isn't
  // taken for this one.
  bool ffmpeg_running() const { return testing::process_running_with(dir.path().string()); }

  TempDir dir;
  // Initialised from `dir`, so it has to be declared after it.
  fs::path source = dir / "lang film.mov";
};

TEST_F(LongJob, TwoSourcesWithTheSameOutputRunOneAtATime) {
  // The sources differ only in their extension, which the output name doesn't keep, so both jobs
  // want the same file.
  fs::copy_file(source, dir / "lang film.mp4");
  const std::string name = fs::path(video_output_path(source.string(), *find_preset("video_h264_mp4"), {})).filename();
  BridgeSession bridge;
  bridge.send(run_job_line(1, "mov", source));
  bridge.send(run_job_line(2, "mp4", dir / "lang film.mp4"));
  // The first line with an id must be the refusal: the other job has a minute of video to encode.
  // Either job may win, so the test doesn't ask for a certain id.
  const json first = bridge.read_until([](const json& l) { return l.contains("id"); }, 30s);
  ASSERT_FALSE(first.is_null());
  EXPECT_EQ(first["ok"]["ok"], false);
  EXPECT_EQ(first["ok"]["message"], "en annan körning skriver redan till " + name);

  // If request 2 was refused, "mov" is the one running, and otherwise "mp4".
  const std::string running = first["id"] == 2 ? "mov" : "mp4";
  bridge.send(cancel_line(3, running));
  // true also shows that the winner was still running and had not been refused as well.
  EXPECT_EQ(bridge.read_until(answer_to(3), 10s)["ok"], true);
}

TEST_F(LongJob, CancelEndsItWithinThreeSecondsAndLeavesNothing) {
  const std::string before = testing::read_file(source);
  BridgeSession bridge;
  start(bridge);
  // Taken before the cancel is sent, so the three seconds cover both answers, not each of them on
  // its own.
  const auto asked = std::chrono::steady_clock::now();
  bridge.send(cancel_line(2, "long"));
  EXPECT_EQ(bridge.read_until(answer_to(2), 5s)["ok"], true);
  const json answer = bridge.read_until(answer_to(1), 3s);
  EXPECT_EQ(answer["ok"]["message"], "avbruten") << answer;
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s);
  EXPECT_EQ(answer["ok"]["ok"], false);
  EXPECT_FALSE(ffmpeg_running());
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
  EXPECT_EQ(testing::read_file(source), before);
  // Nothing but the source is left, so no finished output has appeared either.
  for (const auto& entry : fs::directory_iterator(dir.path())) EXPECT_EQ(entry.path(), source);
}

TEST_F(LongJob, SigtermStopsTheBridgesJobsAndExitsWithItsStatus) {
  BridgeSession bridge;
  start(bridge);
  ASSERT_EQ(kill(bridge.pid(), SIGTERM), 0);
  // The job's answer has to come out before the bridge exits, or the reader would never learn how
  // it ended.
  const json answer = bridge.read_until(answer_to(1), 10s);
  EXPECT_EQ(answer["ok"]["message"], "avbruten") << answer;
  const std::optional<int> status = bridge.wait_exit(5s);
  ASSERT_TRUE(status) << "klarvo-bridge did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + SIGTERM) << *status;
  EXPECT_FALSE(ffmpeg_running());
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

TEST_F(LongJob, KillingTheBridgeOutrightEndsItsFfmpeg) {
  BridgeSession bridge;
  start(bridge);
  // Without this the last check would also pass if ffmpeg had not been found at all.
  ASSERT_TRUE(ffmpeg_running());
  ASSERT_EQ(kill(bridge.pid(), SIGKILL), 0);
  ASSERT_TRUE(bridge.wait_exit(5s));
  // The bridge can do nothing more after SIGKILL, and ffmpeg may end a moment after it, so the
  // test looks again for up to three seconds.
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (ffmpeg_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(ffmpeg_running());
}

// Twenty jobs at once, every other one (a long clip) cancelled as soon as it reports progress: the
// cancelled end "avbruten" and leave nothing, the rest (a short clip) finish, and every event names
// its own job with its own total.
TEST(ManyJobs, HalfCancelledTheRestFinishWithTheirOwnEvents) {
  TempDir dir;
  const fs::path long_made = dir / "long.mov", short_made = dir / "short.mov";
  testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25", "-t", "60", "-c:v", "mpeg4", long_made.string()});
  testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=25", "-t", "4", "-c:v", "mpeg4", short_made.string()});
  BridgeSession bridge;
  std::vector<std::string> ids;
  std::map<std::string, int> totals;
  for (int i = 0; i < 20; ++i) {
    ids.push_back("job" + std::to_string(i));
    const bool cancelled = i % 2 == 0;
    // The frames of each clip at 25 a second: 60 s give 1500 and 4 s give 100. The totals differ,
    // so an event sent under the wrong job's id can be told.
    totals[ids.back()] = cancelled ? 1500 : 100;
    // Each job has its own source and thereby its own output; with a shared one they would refuse
    // each other.
    const fs::path source = dir / (ids.back() + ".mov");
    fs::copy_file(cancelled ? long_made : short_made, source);
    bridge.send(run_job_line(i + 1, ids.back(), source));
  }
  std::set<std::string> asked;
  std::set<int> answered;
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (answered.size() < 20 && std::chrono::steady_clock::now() < deadline) {
    // Takes any line. When none comes within ten seconds the result isn't an object, and the loop
    // goes on until its own deadline.
    const json line = bridge.read_until([](const json&) { return true; }, 10s);
    if (!line.is_object()) continue;
    // Jobs have ids 1 to 20 and cancels start at 100, so the answers to the cancels aren't counted
    // as jobs.
    if (line.contains("id") && line["id"].get<int>() <= 20) answered.insert(line["id"].get<int>());
    if (line.value("event", "") != "klarvo:progress") continue;
    const std::string job = line["payload"]["job_id"];
    const auto index = std::find(ids.begin(), ids.end(), job) - ids.begin();
    // insert tells whether the job is new to the set, so each long job is cancelled once, at its
    // first event. For job4 the cancel has id 104.
    if (index % 2 == 0 && asked.insert(job).second) bridge.send(cancel_line(100 + static_cast<int>(index), job));
  }
  ASSERT_EQ(answered.size(), 20u);

  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(ids[i]);
    const json answer = [&] {
      // The loop above has already read the answers, so they are picked out of the lines kept by
      // the session.
      for (const json& line : bridge.lines()) {
        if (answer_to(i + 1)(line)) return line["ok"];
      }
      return json();
    }();
    const std::string output =
        video_output_path((dir / (ids[i] + ".mov")).string(), *find_preset("video_h264_mp4"), {});
    EXPECT_EQ(answer["message"], i % 2 == 0 ? "avbruten" : "klar");
    // Only the short jobs, those with odd numbers, may leave an output.
    EXPECT_EQ(fs::exists(output), i % 2 != 0);
  }
  for (const json& line : bridge.lines()) {
    if (line.value("event", "") != "klarvo:progress") continue;
    const std::string job = line["payload"]["job_id"];
    // Checked before the lookup below, since totals[job] would add an unknown job with a total of
    // 0.
    ASSERT_TRUE(totals.contains(job)) << line;
    EXPECT_EQ(line["payload"]["total"], totals[job]) << line;
  }
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace klarvo
