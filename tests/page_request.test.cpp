/*
 * Sends messages to handle_page_message as the page would and checks both the answer and what
 * reached the window's services. The Window fixture wires a real dispatcher and worker pool to
 * services that only record their calls. Its send method waits for the answer, so a test can read
 * the records right after it. Invoke calls are also run through the bridge, whose answers are the
 * expected ones.
 */
#include "shell/page_request.h"

#include <gtest/gtest.h>

#include <future>

#include "support/test_support.h"

namespace klarvo::testing {
namespace {

struct NoEvents : AppHandle {
  void emit(std::string_view, const json&) override {}
};

// The order of the members matters: dispatcher is built from app and workers, so they must come
// before it and outlive it. The service lambdas hold this, so a Window must stay where it was
// made.
struct Window {
  NoEvents app;
  WorkerPool workers;
  Dispatcher dispatcher{app, workers};
  std::vector<std::string> clipboard;
  int drops_wanted = 0;
  std::vector<bool> choosers;  // each chooser asked for: true for folders
  WindowServices services{[this](const std::string& t) { clipboard.push_back(t); }, [this] { ++drops_wanted; },
                          [this](bool folders) { choosers.push_back(folders); }};

  // The answer to one message, as the page receives it.
  json send(std::string_view text) {
    // A promise can't be copied, so it is shared to let the callback be copied and run later.
    // get() blocks until the answer comes, and a message that got none would hang the test.
    auto answered = std::make_shared<std::promise<json>>();
    handle_page_message(text, dispatcher, services, [answered](const json& a) { answered->set_value(a); });
    return answered->get_future().get();
  }
};

TEST(PageRequest, InvokeAnswersExactlyAsKlarvoBridge) {
  Window window;
  const std::vector<std::pair<std::string, std::string>> calls = {
      {"get_version", R"({})"},
      {"list_presets", R"(null)"},
      {"analyze_path", R"({"x": 1})"},
      {"quick_look", R"({"path": 1})"},
      {"quick_look", R"({"path": "a", "path": "b"})"},
      {"quick_look", R"([1])"},
      {"No_Such", R"({})"},
  };
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    lines.push_back(R"({"id":)" + std::to_string(i) + R"(,"cmd":")" + calls[i].first + R"(","args":)" + calls[i].second + "}");
  }
  const std::vector<json> expected = run_bridge(lines);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    json want = answer_for(expected, static_cast<int>(i));
    // Bridge answers carry the id of their line and window answers have none; the rest must be
    // equal.
    want.erase("id");
    EXPECT_EQ(window.send(R"({"kind":"invoke","cmd":")" + calls[i].first + R"(","args":)" + calls[i].second + "}"), want)
        << calls[i].first << " " << calls[i].second;
  }
  EXPECT_EQ(window.send(R"({"kind":"invoke","cmd":"get_version"})"), (json{{"ok", "0.7.0"}}));
}

TEST(PageRequest, ClipboardAndDropListening) {
  Window window;
  EXPECT_EQ(window.send(R"({"kind":"clipboard","text":"brew install ffmpeg"})"), (json{{"ok", nullptr}}));
  EXPECT_EQ(window.clipboard, std::vector<std::string>{"brew install ffmpeg"});
  EXPECT_EQ(window.send(R"({"kind":"listen-drops"})"), (json{{"ok", nullptr}}));
  EXPECT_EQ(window.drops_wanted, 1);
}

TEST(PageRequest, OpenDialogAsksForFilesOrFolders) {
  Window window;
  // Without the folders field the chooser is for files.
  for (const char* text : {R"({"kind":"open-dialog"})", R"({"kind":"open-dialog","folders":true})",
                           R"({"kind":"open-dialog","folders":false})"}) {
    EXPECT_EQ(window.send(text), (json{{"ok", nullptr}})) << text;
  }
  EXPECT_EQ(window.choosers, (std::vector<bool>{false, true, false}));
}

TEST(PageRequest, MalformedMessagesAreRejected) {
  Window window;
  for (const char* text : {"", "nope", "[]", R"({"cmd":"get_version"})", R"({"kind":"invoke"})",
                           R"({"kind":"invoke","cmd":5})", R"({"kind":"clipboard"})", R"({"kind":"other"})",
                           R"({"kind":"open-dialog","folders":"yes"})", R"({"kind":"open-dialog","folders":1})"}) {
    const json answer = window.send(text);
    EXPECT_TRUE(answer.contains("err")) << text;
  }
  // A refused message must have no effect: "folders":1 must not open a chooser before its type is
  // found wrong.
  EXPECT_TRUE(window.clipboard.empty());
  EXPECT_EQ(window.drops_wanted, 0);
  EXPECT_TRUE(window.choosers.empty());
}

}  // namespace
}  // namespace klarvo::testing
