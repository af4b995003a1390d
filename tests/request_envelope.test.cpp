// The request envelope every transport shares: default arguments, unknown commands, the shape of
// answers and events.
#include "app/request_envelope.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace klarvo {
namespace {

// Drops events, so the answers collected by `run` hold only what was sent through its callback.
struct NoEvents : AppHandle {
  void emit(std::string_view, const json&) override {}
};

// Runs a request object {"cmd", "args"?} and returns every answer it gave, as sent.
std::vector<std::string> run(const std::string& text, const std::optional<json>& id) {
  // Locals are destroyed in reverse order, so the dispatcher goes before the pool and the app it
  // was built with.
  NoEvents app;
  WorkerPool workers;
  const Dispatcher dispatcher(app, workers);
  const Result<JsonInput> parsed = parse_json_input(text);
  EXPECT_TRUE(parsed) << text;
  const JsonView request(parsed.value());
  std::vector<std::string> answers;
  // The result of `find` is used unchecked, so each request given to `run` needs a "cmd" that is a
  // string.
  run_request(dispatcher, {id, request.find("cmd")->get<std::string>(), request_arguments(request)},
              [&answers](const json& message) { answers.push_back(dump_json(message)); });
  // The callback writes to a local vector, so the pool has to be idle before that vector is
  // returned.
  workers.wait_idle();
  return answers;
}

TEST(RequestEnvelope, ReadsArgumentsAndShapesTheAnswer) {
  const std::string missing_path = "invalid args `path` for command `quick_look`: missing field `path`";
  // No id leaves the "id" key out, whereas an id of JSON null is sent back as `"id":null`.
  // Arguments that are missing or null count as an empty map, so the complaint is then about the
  // missing `path`; an array is refused as a map.
  const struct {
    std::string request;
    std::optional<json> id;
    std::string answer;
  } cases[] = {
      {R"({"cmd":"get_version"})", std::nullopt, R"({"ok":"0.7.0"})"},
      {R"({"cmd":"get_version","args":null})", 7, R"({"id":7,"ok":"0.7.0"})"},
      {R"({"cmd":"get_version","args":{"unused":1}})", json(nullptr), R"({"id":null,"ok":"0.7.0"})"},
      {R"({"cmd":"quick_look"})", std::nullopt, R"({"err":")" + missing_path + "\"}"},
      {R"({"cmd":"quick_look","args":null})", "a", R"({"id":"a","err":")" + missing_path + "\"}"},
      {R"({"cmd":"quick_look","args":[1]})", std::nullopt,
       R"({"err":"invalid args `path` for command `quick_look`: invalid type: sequence, expected a map"})"},
      {R"({"cmd":"quick_look","args":{"path":"a","path":"b"}})", std::nullopt,
       R"({"err":"invalid args `path` for command `quick_look`: duplicate field `path`"})"},
      {R"({"cmd":"No_Such","args":{}})", 3, R"({"id":3,"err":"command No_Such not found"})"},
  };
  for (const auto& c : cases) {
    // Comparing with a list of one also proves that each request is answered exactly once.
    EXPECT_EQ(run(c.request, c.id), std::vector<std::string>{c.answer}) << c.request;
  }
}

// A null payload is still written out, so "payload" is present in both messages.
TEST(RequestEnvelope, ShapesEvents) {
  EXPECT_EQ(dump_json(event_message("klarvo:progress", json{{"done", 1}})),
            R"({"event":"klarvo:progress","payload":{"done":1}})");
  EXPECT_EQ(dump_json(event_message("klarvo:show-help", nullptr)), R"({"event":"klarvo:show-help","payload":null})");
}

}  // namespace
}  // namespace klarvo
