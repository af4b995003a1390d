// The dispatcher: argument reading, inline and worker commands, the fallback of a failing worker.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <latch>

#include "app/dispatcher.h"
#include "app/request_envelope.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

using namespace std::chrono_literals;

struct NoEvents : AppHandle {
  void emit(std::string_view, const json&) override {}
};

// Members are built in the order they are declared, so `context` has to stay below the three it is
// made from.
struct Harness {
  NoEvents events;
  WorkerPool workers;
  Platform platform = default_platform();
  CommandContext context{events, workers, platform};

  // Calls a command and waits for its one answer.
  Answer call(const Command& command, std::string_view args_text) {
    JsonInput args = parse_json_input(args_text).value();
    std::promise<Answer> answered;
    int answers = 0;
    command.handle(JsonView(args), context, [&](Answer a) {
      // Counted before set_value, because a second set_value throws and the extra answer would
      // otherwise go unnoticed.
      ++answers;
      answered.set_value(std::move(a));
    });
    Answer answer = answered.get_future().get();
    // The first answer has already arrived; waiting for the pool lets a late second one be
    // counted, and keeps the locals the callback refers to alive until the work is over.
    workers.wait_idle();
    EXPECT_EQ(answers, 1);
    return answer;
  }
  Answer call(std::string_view name, std::string_view args_text) {
    // Built anew for each call, so a test can change `platform` between calls and have the next
    // one use it.
    Dispatcher dispatcher(events, workers, platform);
    JsonInput args = parse_json_input(args_text).value();
    std::promise<Answer> answered;
    const bool known = dispatcher.dispatch(name, JsonView(args), [&](Answer a) { answered.set_value(std::move(a)); });
    // For an unknown name no answer is expected, and waiting for the future could block for good.
    // The text "unknown" is the harness's own, not the dispatcher's.
    if (!known) return Answer::reject("unknown");
    return answered.get_future().get();
  }
};

// The last function is the fallback. Its 0 differs from the length of any path used in these
// tests, so a worker that failed would show in the value.
Command echo_length_worker(std::function<std::size_t(const std::string&)> work) {
  return worker_command<std::string, std::size_t>(
      "measure", "path", [work](const std::string& path, const CommandContext&) { return work(path); },
      [](const std::string&, std::string_view) { return std::size_t{0}; });
}

TEST(ArgumentReading, RejectsUnreadableArgumentsWithTheCommandsName) {
  Harness h;
  const Command command = echo_length_worker([](const std::string& p) { return p.size(); });
  struct Case {
    const char* args;
    const char* rejection;
  };
  const Case cases[] = {
      {"{}", "invalid args `path` for command `measure`: missing field `path`"},
      {R"({"path":null})", "invalid args `path` for command `measure`: invalid type: null, expected a string"},
      {R"({"path":["a"]})", "invalid args `path` for command `measure`: invalid type: sequence, expected a string"},
      {R"({"path":"a","path":"b"})", "invalid args `path` for command `measure`: duplicate field `path`"},
      {R"([])", "invalid args `path` for command `measure`: invalid type: sequence, expected a map"},
  };
  // The whole text is compared, so the argument and command names in it count too. An answer
  // without a rejection also fails here.
  for (const Case& c : cases) {
    Answer a = h.call(command, c.args);
    EXPECT_EQ(a.rejection, c.rejection) << c.args;
  }
  // Fields the command does not ask for are ignored; the value is the length of "abc".
  Answer ok = h.call(command, R"({"path":"abc","x":1})");
  EXPECT_FALSE(ok.rejection.has_value());
  EXPECT_EQ(ok.value, 3);
}

TEST(WorkerCommands, AFailingWorkerAnswersTheFallback) {
  Harness h;
  std::string failure;
  const Command command = worker_command<std::string, std::string>(
      "job", "path",
      [](const std::string& path, const CommandContext&) -> std::string {
        if (path == "boom") throw std::runtime_error("worker fell over");
        // An int is not a std::exception, so a handler for that type alone would miss it, and an
        // exception that leaves a thread ends the process.
        if (path == "odd") throw 42;
        return "done " + path;
      },
      [&](const std::string& path, std::string_view why) {
        failure = why;
        return "fallback for " + path;
      });
  EXPECT_EQ(h.call(command, R"({"path":"x"})").value, "done x");
  EXPECT_EQ(h.call(command, R"({"path":"boom"})").value, "fallback for boom");
  // Has to stand before the next call, whose fallback overwrites `failure`.
  EXPECT_EQ(failure, "worker fell over");
  EXPECT_EQ(h.call(command, R"({"path":"odd"})").value, "fallback for odd");
}

TEST(WorkerCommands, TwoCallsRunAtTheSameTimeAndAnswerIndependently) {
  Harness h;
  // Each worker waits until both have started: with only one worker at a time this never ends.
  std::latch both_started(2);
  const Command command = echo_length_worker([&](const std::string& p) {
    both_started.arrive_and_wait();
    return p.size();
  });
  std::promise<Answer> first, second;
  JsonInput a = parse_json_input(R"({"path":"a"})").value();
  JsonInput b = parse_json_input(R"({"path":"bbbb"})").value();
  // handle() must return while its worker is still waiting at the latch, or the second call would
  // never be made.
  command.handle(JsonView(a), h.context, [&](Answer x) { first.set_value(std::move(x)); });
  command.handle(JsonView(b), h.context, [&](Answer x) { second.set_value(std::move(x)); });
  // A promise keeps an answer that came before its future was asked for, so taking the futures
  // this late loses nothing.
  auto f1 = first.get_future(), f2 = second.get_future();
  ASSERT_EQ(f1.wait_for(30s), std::future_status::ready);
  ASSERT_EQ(f2.wait_for(30s), std::future_status::ready);
  // The lengths 1 and 4 differ, so answers that were swapped between the calls would be noticed.
  EXPECT_EQ(f1.get().value, 1);
  EXPECT_EQ(f2.get().value, 4);
}

TEST(Dispatcher, AnswersTheTableByExactName) {
  Harness h;
  EXPECT_EQ(h.call("get_version", "{}").value, "0.7.0");
  EXPECT_EQ(h.call("get_version", R"({"unused":true})").value, "0.7.0");
  EXPECT_EQ(h.call("Get_Version", "{}").rejection, "unknown");
  EXPECT_EQ(h.call("get_version ", "{}").rejection, "unknown");
  EXPECT_EQ(unknown_command_text("nope"), "command nope not found");
}

TEST(LaunchCommands, HandTheirArgumentsToTheLauncherAndDoNotWait) {
  testing::TempDir dir;
  Harness h;
  const auto log = dir / "log";
  h.platform.open_program = (dir / "open").string();
  // The script stands in for the real program and writes each argument followed by a bar, then a
  // line break. A path with a space that was split in two would appear as `/a|b/c.mov|`.
  testing::make_executable_script(h.platform.open_program, "printf '%s|' \"$@\" >> '" + log.string() + "'; echo >> '" +
                                                               log.string() + "'\n");
  EXPECT_EQ(h.call("quick_look", R"({"path":"/a b/c.mov"})").value, nullptr);
  EXPECT_EQ(h.call("reveal_in_finder", R"({"path":"/gone/x.mp4"})").value, nullptr);
  EXPECT_EQ(h.call("open_terminal", "{}").value, nullptr);
  // The commands answer before the script has run, so the log is polled, 100 times at 20 ms or
  // about two seconds at most. The three scripts may finish in any order, which is why the lines
  // are searched for one by one.
  for (int i = 0; i < 100 && testing::read_file(log).size() < 40; ++i) usleep(20000);
  const std::string logged = testing::read_file(log);
  EXPECT_NE(logged.find("/a b/c.mov|\n"), std::string::npos);
  EXPECT_NE(logged.find("-R|/gone/x.mp4|\n"), std::string::npos);
  EXPECT_NE(logged.find("-a|Terminal|\n"), std::string::npos);

  // Not waiting for the program does not hide a failed start: the system's error comes back as the
  // rejection.
  h.platform.open_program = (dir / "missing-open").string();
  EXPECT_EQ(h.call("quick_look", R"({"path":"x"})").rejection, "No such file or directory (os error 2)");
  EXPECT_EQ(h.call("open_terminal", "{}").rejection, "No such file or directory (os error 2)");
  // The program is still missing here, yet the answer is about the argument, so arguments are read
  // before the launch is tried.
  EXPECT_EQ(h.call("reveal_in_finder", "{}").rejection,
            "invalid args `path` for command `reveal_in_finder`: missing field `path`");
}

}  // namespace
}  // namespace klarvo
