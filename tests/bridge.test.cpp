// klarvo-bridge as a script meets it: JSON Lines in, answers and rejections out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>

#include "base/json_input.h"

#include "process/process.h"
#include "support/env_guard.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

namespace fs = std::filesystem;

using testing::answer_for;
using testing::run_bridge;

// Twelve lines go in and twelve must come back, good or bad. An id may be any JSON value and is
// echoed as sent, here numbers, a string and an object, and answer_for finds an answer by it. The
// good request at the end proves that the bad ones before it did not stop the bridge.
TEST(Bridge, AnswersEachRequestAndKeepsServingAfterBadLines) {
  const std::vector<std::string> requests = {
      R"({"id":1,"cmd":"get_version"})",
      "not json",
      R"([1,2,3])",
      R"({"id":"no-cmd"})",
      R"({"id":2,"cmd":7})",
      R"({"id":3,"cmd":"no_such_command"})",
      R"({"id":4,"cmd":"quick_look","args":{"path":"a","path":"b"}})",
      R"({"id":5,"cmd":"quick_look","args":{"path":1e999}})",
      "{\"id\":6,\"cmd\":\"quick_look\",\"args\":{\"path\":\"\xff\"}}",
      R"({"id":7,"cmd":"reveal_in_finder","args":{"path":12345678901234567890123}})",
      R"({"id":{"any":["json"]},"cmd":"get_version","args":null})",
      R"({"id":8,"cmd":"get_version"})",
  };
  const std::vector<json> lines = run_bridge(requests);
  ASSERT_EQ(lines.size(), requests.size());
  EXPECT_EQ(answer_for(lines, 1), json::parse(R"({"id":1,"ok":"0.7.0"})"));
  EXPECT_EQ(answer_for(lines, "no-cmd")["err"], "request has no text `cmd`");
  EXPECT_EQ(answer_for(lines, 2)["err"], "request has no text `cmd`");
  EXPECT_EQ(answer_for(lines, 3)["err"], "command no_such_command not found");
  EXPECT_EQ(answer_for(lines, 4)["err"], "invalid args `path` for command `quick_look`: duplicate field `path`");
  // The 23-digit number is too large for a 64-bit integer, so it is read as floating point and the
  // error names that type.
  EXPECT_TRUE(answer_for(lines, 7)["err"].get<std::string>().starts_with(
      "invalid args `path` for command `reveal_in_finder`: invalid type: floating point"));
  EXPECT_EQ(answer_for(lines, json::parse(R"({"any":["json"]})"))["ok"], "0.7.0");
  EXPECT_EQ(answer_for(lines, 8)["ok"], "0.7.0");
  int unaddressed = 0;
  // Requests 5 and 6 count here too: their lines fail as JSON as a whole, so the answer carries a
  // null id although the text held one.
  for (const json& line : lines) unaddressed += line["id"].is_null() && line.contains("err");
  EXPECT_EQ(unaddressed, 4);  // not JSON, an array, a number beyond double, invalid UTF-8
}

// Reads the bridge's raw output through a shell, because key order, escapes and line ends can no
// longer be seen once an answer has been parsed.
TEST(Bridge, WritesAnswersWithIdFirstAndTextAsUtf8) {
  testing::TempDir dir;
  testing::write_file(dir / "in", R"({"id":1,"cmd":"list_presets"})" "\n");
  const std::string command = (testing::bin_dir() / "klarvo-bridge").string() + " < " + (dir / "in").string();
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
  // pclose returns the wait status, so 0 means a normal exit with code 0 once the input file has
  // been read to its end.
  EXPECT_EQ(pclose(out), 0);
  // The raw string needs the `j` delimiter: the preset name holds `)` followed by a quote, which
  // would end a plain R"(...)" early.
  EXPECT_TRUE(text.starts_with(R"j({"id":1,"ok":[{"id":"video_h264_mp4","name":"Video → MP4 (h264)","kind":{"kind":"video"},"args":[],"out_ext":"mp4","out_suffix":""},)j"))
      << text;
  EXPECT_NE(text.find("Återställ gamma-hack"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

TEST(Bridge, ReportsTheEnvironmentAsTheToolsAreFound) {
  testing::TempDir empty;
  // The first run needs ffmpeg and ffprobe installed in /usr/bin. The second gets a PATH with only
  // an empty folder in it, so the same request must find no tool at all.
  const auto found = answer_for(run_bridge({R"({"id":1,"cmd":"check_environment"})"}), 1)["ok"];
  EXPECT_EQ(found["ffmpeg"], "/usr/bin/ffmpeg");
  EXPECT_EQ(found["ffprobe"], "/usr/bin/ffprobe");
  EXPECT_EQ(found["ready"], true);
  const auto hidden =
      answer_for(run_bridge({R"({"id":1,"cmd":"check_environment"})"}, {"PATH=" + empty.path().string()}), 1)["ok"];
  EXPECT_EQ(hidden, json::parse(R"({"brew":null,"ffmpeg":null,"ffprobe":null,"ready":false})"));
}

TEST(Bridge, DeepAndOverlongRequestsAreRefusedCheaplyAndServingGoesOn) {
  // The 100000 brackets are never closed, yet the error must be the depth: the parser has to give
  // up at its limit, not read on to the end. It is called directly first, so that the time
  // measured leaves out the start of a process.
  const std::string deep = R"({"id":1,"cmd":"get_version","args":)" + std::string(100000, '[') + "}";
  const auto started = std::chrono::steady_clock::now();
  const Result<JsonInput> parsed = parse_json_input(deep);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 0.1);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), "nested deeper than 64 levels");

  const std::vector<json> deep_answer = run_bridge({deep});
  // RUSAGE_CHILDREN gives the peak of the largest child waited for so far, in KiB on Linux, so the
  // limit below is 20 MiB. It has to be read before the 17 MiB request is run, or that run would
  // count as well.
  struct rusage children {};
  getrusage(RUSAGE_CHILDREN, &children);
#ifndef __SANITIZE_ADDRESS__  // the sanitizer's shadow memory alone is larger
  EXPECT_LT(children.ru_maxrss, 20 * 1024) << "KiB at the peak";
#endif
  ASSERT_EQ(deep_answer.size(), 1u);
  EXPECT_EQ(deep_answer[0]["err"], "request is not JSON: nested deeper than 64 levels");

  // 17 << 20 is 17,825,792 bytes of text, over the limit of 16 MiB or 16,777,216. The line is
  // otherwise valid JSON, so its length is the only ground for refusal, and the next request must
  // still be found after it.
  const std::string overlong = R"({"id":2,"cmd":"get_version","args":{"x":")" + std::string(17 << 20, 'a') + R"("}})";
  const std::vector<json> lines = run_bridge({overlong, R"({"id":3,"cmd":"get_version"})"});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["err"], "request is not JSON: longer than 16 MiB");
  EXPECT_EQ(answer_for(lines, 3)["ok"], "0.7.0");
}

// A request of half a million keys is read in one pass: answered (or refused for a repeated key)
// like any other, and the lines after it are read and answered.
TEST(Bridge, WideRequestsAreAnsweredAndReadingGoesOn) {
  // Each piece ends in a comma, so every request below has to add a last member. The keys come to
  // about 5.9 MB, well under the 16 MiB limit, so the length does not get them refused.
  std::string keys;
  for (int i = 0; i < 500'000; ++i) keys += "\"k" + std::to_string(i) + "\":0,";
  const std::vector<std::string> requests = {
      R"({"id":1,"cmd":"get_version","args":{)" + keys + R"("last":0}})",
      "{" + keys + R"("id":2,"cmd":"get_version","k0":1})",
      R"({"id":3,"cmd":"quick_look","args":{)" + keys + R"("k7":0,"path":1,"path":"b"}})",
      R"({"id":4,"cmd":"get_version"})",
  };
  const std::vector<json> lines = run_bridge(requests);
  ASSERT_EQ(lines.size(), requests.size());
  EXPECT_EQ(answer_for(lines, 1)["ok"], "0.7.0");
  EXPECT_EQ(answer_for(lines, 2)["err"], "request gives `k0` more than once");
  // `k7` is repeated before `path` is, and the first `path` is a number, yet the answer must name
  // the repeated `path`.
  EXPECT_EQ(answer_for(lines, 3)["err"], "invalid args `path` for command `quick_look`: duplicate field `path`");
  EXPECT_EQ(answer_for(lines, 4)["ok"], "0.7.0");
}

// The same calls in the bridge's two languages: `message`, `err` and a preset's `name` as asked,
// `text` alike in both.
// Ended by its input the bridge exits 0; ended by a signal it says which, as Unix tools do (the
// jobs it stops on the way are in job_registry.test.cpp).
TEST(BridgeEnd, AStopSignalEndsItWith128PlusTheSignal) {
  const struct {
    int signal;  // 0: the input ends instead
    int status;
  } cases[] = {{0, 0}, {SIGTERM, 128 + SIGTERM}, {SIGINT, 128 + SIGINT}, {SIGHUP, 128 + SIGHUP}};
  for (const auto& c : cases) {
    testing::BridgeSession bridge;
    bridge.send(R"({"id":1,"cmd":"get_version"})");
    // Waiting for an answer first makes sure that the bridge is up and serving when the signal or
    // the end of input reaches it. A null here means that no answer came within ten seconds.
    ASSERT_FALSE(bridge.read_until([](const json& line) { return line.contains("id"); }, std::chrono::seconds(10)).is_null());
    if (c.signal == 0) bridge.close_input();
    else ASSERT_EQ(kill(bridge.pid(), c.signal), 0);
    const std::optional<int> status = bridge.wait_exit(std::chrono::seconds(10));
    ASSERT_TRUE(status) << c.signal;
    // A process killed by the signal itself would fail here. The bridge has to catch it and exit
    // on its own with the code a shell would show, such as 128 + 15 = 143 for SIGTERM.
    EXPECT_TRUE(WIFEXITED(*status)) << c.signal;
    EXPECT_EQ(WEXITSTATUS(*status), c.status) << c.signal;
  }
}

// Sends the same five requests under each setting and compares wording and keys. --lang wins over
// KLARVO_LANG, an empty KLARVO_LANG counts as unset, and without either the bridge speaks Swedish,
// even on an English desktop.
TEST(BridgeLanguage, MessagesFollowTheOptionOrKlarvoLangAndNeverTheDesktop) {
  testing::TempDir dir;
  const fs::path photo = dir / "photo.jpg";
  fs::copy_file(testing::fixture("image/pillow_flower2.jpg"), photo);
  const json convert = {{"job_id", "p"}, {"path", photo.string()}, {"preset_id", "image_png"}};
  // A photo cut short: the job fails in the bridge's language and the source stays as it was.
  const fs::path cut = dir / "cut.jpg";
  const std::string whole = testing::read_file(photo);
  testing::write_file(cut, whole.substr(0, whole.size() / 3));
  const json convert_cut = {{"job_id", "c"}, {"path", cut.string()}, {"preset_id", "image_png"}};
  const json unknown_preset = {{"job_id", "u"}, {"path", "x.mp4"}, {"preset_id", "nej"}};
  const std::vector<std::string> requests = {
      json{{"id", 1}, {"cmd", "run_job"}, {"args", {{"req", unknown_preset}}}}.dump(),
      R"({"id":2,"cmd":"quick_look","args":{"path":""}})",
      R"({"id":3,"cmd":"list_presets"})",
      json{{"id", 4}, {"cmd", "run_job"}, {"args", {{"req", convert}}}}.dump(),
      json{{"id", 5}, {"cmd", "run_job"}, {"args", {{"req", convert_cut}}}}.dump(),
  };
  struct Case {
    std::vector<std::string> env;
    std::vector<std::string> args;
    bool english;
  };
  const std::vector<std::string> english_desktop = {"LANG=en_US.UTF-8", "LC_ALL=en_US.UTF-8", "LANGUAGE=en"};
  const Case cases[] = {
      {{"KLARVO_LANG="}, {}, false},
      {english_desktop, {}, false},
      {{"KLARVO_LANG="}, {"--lang", "en"}, true},
      {{"KLARVO_LANG=en"}, {}, true},
      {{"KLARVO_LANG=en"}, {"--lang", "sv"}, false},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& word : c.env) shown += word + " ";
    for (const std::string& word : c.args) shown += word + " ";
    SCOPED_TRACE(shown);
    // The cases share one folder. Without this, a photo.png left by the case before would satisfy
    // the exists check further down.
    fs::remove(dir / "photo.png");
    const std::vector<json> lines = run_bridge(requests, c.env, c.args);

    const json unknown = answer_for(lines, 1)["ok"];
    EXPECT_EQ(unknown["message"], c.english ? "unknown preset: nej" : "okänd preset: nej");
    EXPECT_EQ(unknown["text"], json::parse(R"({"key":"job.unknown_preset","values":{"id":"nej"}})"));

    // A refused quick_look answers with `err` and has `text` beside it, while run_job reports even
    // an unknown preset inside `ok`, with `message` and `text` in the result.
    const json refused = answer_for(lines, 2);
    EXPECT_EQ(refused["err"], c.english ? "no path" : "ingen sökväg");
    EXPECT_EQ(refused["text"], json::parse(R"({"key":"job.no_path","values":{}})"));

    // The preset is taken by its place in the list, so a change in the order of presets breaks
    // this lookup; the id check below tells which one was found.
    const json restore = answer_for(lines, 3)["ok"][5];
    EXPECT_EQ(restore["name"], c.english ? "Video → Undo gamma hack (bt709 transfer, lossless)"
                                         : "Video → Återställ gamma-hack (bt709-transfer, lossless)");
    EXPECT_EQ(restore["id"], "video_qt_color_restore");  // the label's key: presets.<id>

    // The outer `ok` says that the command was answered, the inner one whether the job succeeded.
    // The cut photo therefore also answers under `ok`, with `ok` false inside.
    const json converted = answer_for(lines, 4)["ok"];
    EXPECT_EQ(converted["ok"], true) << converted;
    EXPECT_EQ(converted["message"], c.english ? "done" : "klart");
    EXPECT_EQ(converted["text"], json::parse(R"({"key":"job.done_image","values":{}})"));
    EXPECT_TRUE(fs::exists(dir / "photo.png"));

    const json failed = answer_for(lines, 5)["ok"];
    EXPECT_EQ(failed["ok"], false) << failed;
    EXPECT_EQ(failed["message"], c.english ? "the source is broken or truncated" : "källan är trasig eller avkortad");
    EXPECT_EQ(failed["text"], json::parse(R"({"key":"job.source_broken","values":{}})"));
    EXPECT_TRUE(failed["detail"].is_string()) << failed;
    // The failed job must leave the source byte for byte as it was and no cut.png beside it.
    EXPECT_EQ(testing::read_file(cut), whole.substr(0, whole.size() / 3));
    EXPECT_FALSE(fs::exists(dir / "cut.png"));
  }
}

// Each case has one fault, in the arguments or in KLARVO_LANG. The values are matched exactly, so
// `EN` and `sv_SE.UTF-8` are refused, not folded or shortened.
TEST(BridgeLanguage, AnUnknownLanguageIsAUsageError) {
  const std::string bridge = (testing::bin_dir() / "klarvo-bridge").string();
  struct Case {
    const char* klarvo_lang;
    std::vector<std::string> args;
    const char* said;
  };
  const Case cases[] = {
      {"", {"--lang", "de"}, "--lang must be sv or en, not \"de\""},
      {"", {"--lang", "EN"}, "--lang must be sv or en, not \"EN\""},
      {"", {"--lang"}, "--lang needs a value"},
      {"sv_SE.UTF-8", {}, "KLARVO_LANG must be sv or en, not \"sv_SE.UTF-8\""},
      {"", {"--http", "70000"}, "--http needs a port from 0 to 65535"},
      {"", {"--verbose", "1"}, "unexpected argument \"--verbose\""},
  };
  for (const Case& c : cases) {
    testing::EnvGuard env;
    env.set("KLARVO_LANG", c.klarvo_lang);
    std::vector<std::string> argv{bridge};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto ran = run_capture(argv);
    // This only says that the program could be run; its own failure shows in the exit code, 2 for
    // a usage error.
    ASSERT_TRUE(ran.ok()) << c.said;
    EXPECT_EQ(ran.value().status.code, 2) << c.said;
    EXPECT_NE(ran.value().err.find(c.said), std::string::npos) << ran.value().err;
    EXPECT_NE(ran.value().err.find("usage: klarvo-bridge [--lang sv|en] [--http PORT]"), std::string::npos);
    // Complaint and usage go to stderr. Stdout stays empty, so a script that reads JSON Lines
    // there never meets other text.
    EXPECT_TRUE(ran.value().out.empty());
  }
}

}  // namespace
}  // namespace klarvo
