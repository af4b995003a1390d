// klarvo-bridge --http: the real program, spoken to over HTTP.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "bridge/http_access.h"
#include "bridge/request_lane.h"
#include "support/test_support.h"

// Unix leaves it to the program to declare this. It stands outside the namespaces so that it names
// the C library's variable.
extern char** environ;

namespace klarvo::testing {
namespace {

// The match is on the whole value, port included, and only letter case is forgiven. A trailing
// dot, a trailing blank, another loopback address or the IPv6 form is refused. A foreign name that
// resolves to the loopback still arrives with its own Host, which is how it is told apart.
TEST(HttpAccess, HostMustNameTheServer) {
  EXPECT_TRUE(host_allowed("127.0.0.1:4321", 4321));
  EXPECT_TRUE(host_allowed("localhost:4321", 4321));
  EXPECT_TRUE(host_allowed("LocalHost:4321", 4321));
  for (const char* host : {"", "127.0.0.1", "localhost", "127.0.0.1:4322", "evil.example:4321", "127.0.0.2:4321",
                           "[::1]:4321", "localhost.:4321", "127.0.0.1:4321 "}) {
    EXPECT_FALSE(host_allowed(host, 4321)) << host;
  }
}

TEST(HttpAccess, TokenByQueryOrHeader) {
  const std::string token = new_access_token().value();
  EXPECT_EQ(token.size(), 64u);
  EXPECT_NE(token, new_access_token().value());
  EXPECT_TRUE(token_allowed({.query_token = token}, token));
  EXPECT_TRUE(token_allowed({.header_token = token}, token));
  EXPECT_FALSE(token_allowed({.query_token = token.substr(1)}, token));
  EXPECT_FALSE(token_allowed({}, token));
  // An empty token allows nothing, not even when the expected token is empty too.
  EXPECT_FALSE(token_allowed({}, ""));
}

// Only a call that shows the token, for anything but the page's own files, reaches the threads that
// serve commands.
TEST(RequestLane, OnlyTokenCallsReachTheCommandThreads) {
  const std::string token(64, 'a');
  // A header name matches in any letter case and blanks around its value are dropped, but the
  // value must match in full. The query is compared without decoding: "%61" stands for "a", so
  // that token would be right once decoded, yet the call goes to the open lane. The page's own
  // files stay in the open lane even with a correct token, and so does a head that cannot be
  // understood.
  const struct {
    std::string head;
    RequestLane lane;
  } cases[] = {
      {"POST /invoke/get_version HTTP/1.1\r\nHost: h\r\nX-Klarvo-Token: " + token + "\r\n\r\n", RequestLane::kCommands},
      {"POST /invoke/get_version HTTP/1.1\r\nx-klarvo-token:\t" + token + " \r\n\r\n", RequestLane::kCommands},
      {"GET /events?x=1&token=" + token + " HTTP/1.1\r\n\r\n", RequestLane::kCommands},
      {"GET /asset?path=/a.jpg&token=" + token + "&y HTTP/1.1\r\n\r\n", RequestLane::kCommands},
      {"POST /invoke/get_version HTTP/1.1\r\nHost: h\r\n\r\n", RequestLane::kOpen},
      {"POST /invoke/get_version HTTP/1.1\r\nX-Klarvo-Token: " + token + "b\r\n\r\n", RequestLane::kOpen},
      {"POST /invoke/get_version?token=" + token.substr(1) + " HTTP/1.1\r\n\r\n", RequestLane::kOpen},
      {"POST /invoke/get_version?tok=" + token + " HTTP/1.1\r\nX-Other: " + token + "\r\n\r\n", RequestLane::kOpen},
      {"GET /?token=" + token + " HTTP/1.1\r\n\r\n", RequestLane::kOpen},
      {"GET /index.html HTTP/1.1\r\nX-Klarvo-Token: " + token + "\r\n\r\n", RequestLane::kOpen},
      {"POST /invoke/get_version?token=%61" + token.substr(1) + " HTTP/1.1\r\n\r\n", RequestLane::kOpen},
      {"\r\n\r\n", RequestLane::kOpen},
  };
  for (const auto& c : cases) EXPECT_EQ(lane_for(c.head, token), c.lane) << c.head;
  EXPECT_EQ(lane_for("GET /events?token= HTTP/1.1\r\n\r\n", ""), RequestLane::kOpen);
}

// The defaults mean not started: a pid of -1, and port 0 until an address has been read.
struct HttpBridge {
  pid_t pid = -1;
  int port = 0;
  std::string token;
};

// Starts klarvo-bridge --http 0 with `env` added to the environment, and reads the address it prints.
HttpBridge start_http_bridge(std::vector<std::string> env) {
  int out[2];
  if (pipe(out) != 0) return {};
  HttpBridge bridge;
  bridge.pid = fork();
  if (bridge.pid == 0) {
    // The child's standard output becomes the pipe. Both original ends are then closed, since only
    // the copy is needed.
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    // The pointers lead into environ and into `env`, which both stay alive until execve replaces
    // the process. The list must end with a null pointer.
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    for (std::string& added : env) envp.push_back(added.data());
    envp.push_back(nullptr);
    const std::string program = (bin_dir() / "klarvo-bridge").string();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--http"), const_cast<char*>("0"), nullptr};
    execve(program.c_str(), argv, envp.data());
    // Reached only when execve fails. _exit skips the exit handlers and buffered output that the
    // child inherited from the test program.
    _exit(127);
  }
  // The parent must let go of the writing end. Otherwise the loop below would never see the end of
  // the pipe if the child died before printing a line.
  close(out[1]);
  std::string line;
  // Reads byte by byte and stops at the newline or at the end of the pipe, so a server that stays
  // silent and exits gives a short line instead of a hang.
  for (char c; read(out[0], &c, 1) == 1 && c != '\n';) line.push_back(c);
  close(out[0]);
  const std::size_t colon = line.rfind(':'), slash = line.find("/?token=");
  EXPECT_TRUE(line.starts_with("http://127.0.0.1:") && slash != std::string::npos) << line;
  // The EXPECT above reports a bad line but does not stop, so this return keeps the parsing from
  // running on positions that were not found.
  if (!line.starts_with("http://127.0.0.1:") || slash == std::string::npos) return bridge;
  bridge.port = std::stoi(line.substr(colon + 1, slash - colon - 1));
  bridge.token = line.substr(slash + 8);
  EXPECT_GE(bridge.token.size(), 32u);
  return bridge;
}

// One klarvo-bridge --http 0 for the test; the thumbnail cache lives in a folder of its own.
class BrowserMode : public ::testing::Test {
 protected:
  // Runs once for all tests of the suite. The cache folder is filled before the server starts, and
  // the server finds it through XDG_CACHE_HOME.
  static void SetUpTestSuite() {
    home_ = new TempDir;
    thumbnails_ = home_->path() / "klarvo/thumbnails";
    fs::create_directories(thumbnails_);
    write_file(thumbnails_ / "0123456789abcdef.jpg", "jpeg bytes");
    write_file(home_->path() / "secret.jpg", "secret");
    // A link that lies inside the cache but leads to a file outside it.
    fs::create_symlink(home_->path() / "secret.jpg", thumbnails_ / "leads-out.jpg");

    const HttpBridge bridge = start_http_bridge({"XDG_CACHE_HOME=" + home_->path().string()});
    ASSERT_GT(bridge.pid, 0);
    pid_ = bridge.pid;
    port_ = bridge.port;
    token_ = bridge.token;
  }

  // Checks the end of the server as well: it must exit by itself with 128 + 15 = 143, not be
  // killed by the signal. The folder is deleted only after waitpid, when the server can no longer
  // be using it.
  static void TearDownTestSuite() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << "klarvo-bridge did not stop cleanly";
    delete home_;
  }

  // A new client for each call, so a test does not inherit a connection from an earlier one.
  static httplib::Client client() { return httplib::Client("127.0.0.1", port_); }
  static httplib::Headers with_token(httplib::Headers headers = {}) {
    headers.emplace("X-Klarvo-Token", token_);
    return headers;
  }
  static std::string host() { return "127.0.0.1:" + std::to_string(port_); }

  // A command that fails also answers with status 200 and says so under "err" in the body, so
  // callers must look there. Without any response the result is a null value.
  static json invoke(const std::string& name, const std::string& args) {
    auto res = client().Post(("/invoke/" + name).c_str(), with_token(), args, "application/json");
    EXPECT_TRUE(res && res->status == 200);
    return res ? json::parse(res->body) : json();
  }

  // A connection of its own, for clients that misbehave.
  static int connect_raw() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
  }

  // What the server sends until it closes the connection; nothing if it has not closed it in time.
  static std::optional<std::string> read_until_closed(int fd, std::chrono::milliseconds within) {
    // One deadline for the whole exchange. A limit on each read would be renewed by every byte
    // that a slow server sends.
    const auto deadline = std::chrono::steady_clock::now() + within;
    std::string received;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd polled{fd, POLLIN, 0};
      if (left.count() <= 0 || poll(&polled, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char buffer[4096];
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      // An orderly close (0) and a reset (-1) both count as closed, and what came before is kept.
      if (n <= 0) return received;
      received.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // Sends `filler` after `head` again and again, up to 64 MiB; answers how much went before the
  // server cut the connection.
  static std::size_t send_without_end(const std::string& head, const std::string& filler) {
    const int fd = connect_raw();
    std::size_t sent = send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    // Repeats whole fillers until the block has at least 64 KiB, so a header line or a chunk is
    // never broken at the seam between two blocks. MSG_NOSIGNAL turns a connection cut by the
    // server into an error that ends the loop; without it SIGPIPE would end the test program. A
    // result below 64 MiB therefore means that the server cut the connection.
    for (std::string block = [&] { std::string b; while (b.size() < 64 * 1024) b += filler; return b; }();
         sent < (64u << 20);) {
      const ssize_t n = send(fd, block.data(), block.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    close(fd);
    return sent;
  }

  static std::size_t resident_bytes() {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
      // The kernel gives this figure in kB, hence the factor 1024. Skipping 6 characters passes
      // over "VmRSS:", and stoul skips the blanks that follow.
      if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6)) * 1024;
    }
    return 0;
  }

  // Each line in `headers` must bring its own line end. The last one here is the empty line that
  // closes the head, so a body can follow directly.
  static std::string head_for(const std::string& request_line, const std::string& headers) {
    return request_line + " HTTP/1.1\r\nHost: " + host() + "\r\n" + headers + "\r\n";
  }

  // Static because the suite's set-up and tear-down are. All tests talk to the same server, so
  // what one leaves behind, such as an open event stream, can still count in the next.
  static inline TempDir* home_ = nullptr;
  static inline fs::path thumbnails_;
  static inline pid_t pid_ = -1;
  static inline int port_ = 0;
  static inline std::string token_;
};

// Reads the event stream on a thread of its own.
class EventStream {
 public:
  // The thread takes a copy of the token because the parameter is a reference that may be gone
  // before the request is made. It starts in the constructor's body, when all the members it
  // touches already exist.
  explicit EventStream(int port, const std::string& token) : client_("127.0.0.1", port) {
    thread_ = std::thread([this, token] {
      client_.Get(("/events?token=" + token).c_str(), [this](const char* data, std::size_t size) {
        std::lock_guard lock(mutex_);
        text_.append(data, size);
        changed_.notify_all();
        // Returning false would end the request; the stream is meant to stay open.
        return true;
      });
    });
  }
  ~EventStream() {
    // The stream has no end of its own, so the request must be stopped first, or join would wait
    // for it without limit.
    client_.stop();
    thread_.join();
  }
  // The first `count` data messages, once they are there.
  std::vector<json> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    std::vector<json> messages;
    // Each time text arrives, the whole of it is parsed again from the start, which is why the
    // list is cleared first. A message counts only once its closing empty line is there, so a
    // piece cut in the middle waits for the rest. After 10 seconds the result may be shorter than
    // `count`, and callers have to check its size.
    changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      messages.clear();
      for (std::size_t at = 0; (at = text_.find("data: ", at)) != std::string::npos;) {
        const std::size_t end = text_.find("\n\n", at);
        if (end == std::string::npos) break;
        messages.push_back(json::parse(text_.substr(at + 6, end - at - 6)));
        at = end;
      }
      return messages.size() >= count;
    });
    return messages;
  }
  // Waits for the first bytes of the stream. A test must do this before it sends an event, which
  // might otherwise go out before the stream is listening.
  bool opened() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return !text_.empty(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string text_;
  httplib::Client client_;
  std::thread thread_;
};

TEST_F(BrowserMode, RefusesRequestsWithoutTheTokenOrForAnotherHost) {
  const std::string cookie = "klarvo_token_" + std::to_string(port_) + "=" + token_;
  // The file's name has a part that changes between builds, so it is found by its beginning. If
  // there is none, the made-up path leads to a failed case, not to a skipped one.
  const std::string bridge_file = [] {
    for (const auto& entry : fs::directory_iterator(fs::path(KLARVO_TEST_SOURCE_DIR) / "page/dist/assets")) {
      if (entry.path().filename().string().starts_with("bridge-")) return "/assets/" + entry.path().filename().string();
    }
    return std::string("/assets/missing.js");
  }();
  // The Host is checked for all requests, and a correct token does not make up for a wrong one.
  // The token is then required for anything but the page's own files, before the path is looked
  // at: an unknown path gives 404 with the token and 403 without it.
  const struct {
    std::string method, path;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"GET", "/", {}, 200},  // the page's own files hold no secret
      {"GET", "/?token=wrong", {}, 200},
      {"GET", "/", {{"Host", "evil.example:" + std::to_string(port_)}}, 403},
      {"GET", "/?token=" + token_, {}, 200},
      {"GET", "/?token=" + token_, {{"Host", "evil.example:" + std::to_string(port_)}}, 403},
      {"GET", "/?token=" + token_, {{"Host", "127.0.0.1:1"}}, 403},
      {"GET", "/?token=" + token_, {{"Host", "localhost:" + std::to_string(port_)}}, 200},
      {"GET", bridge_file, {}, 200},
      {"GET", "/index.html", {{"X-Klarvo-Token", token_}}, 200},
      {"POST", "/invoke/get_version", {}, 403},
      {"POST", "/invoke/get_version", {{"Cookie", cookie}}, 403},  // no cookie stands in for the token
      {"POST", "/invoke/get_version", {{"X-Klarvo-Token", token_}}, 200},
      {"POST", "/invoke/get_version?token=" + token_, {}, 200},
      {"POST", "/invoke/get_version", {{"X-Klarvo-Token", token_}, {"Host", "attacker.test"}}, 403},
      {"GET", "/asset?path=" + (thumbnails_ / "0123456789abcdef.jpg").string(), {{"Cookie", cookie}}, 403},
      {"POST", "/drop", {{"Cookie", cookie}}, 403},
      // Everything but the page's own files does something or tells something: the token or nothing.
      {"GET", "/events", {}, 403},
      {"GET", "/asset?path=" + (thumbnails_ / "0123456789abcdef.jpg").string(), {}, 403},
      {"POST", "/emit", {}, 403},
      {"POST", "/drop", {}, 403},
      {"GET", "/nothing-here?token=" + token_, {}, 404},
      {"GET", "/nothing-here", {}, 403},
  };
  for (const auto& c : cases) {
    auto cli = client();
    auto res = c.method == "GET" ? cli.Get(c.path.c_str(), c.headers) : cli.Post(c.path.c_str(), c.headers, "{}", "application/json");
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.method << " " << c.path;
  }
}

// One request has a wrong token and the other a wrong Host with the right token. The stream
// carries events in order, so had either got through, it would be the first message in place of
// the accepted drop.
TEST_F(BrowserMode, RefusedRequestsDoNothing) {
  EventStream events(port_, token_);
  ASSERT_TRUE(events.opened());
  auto cli = client();
  auto refused = cli.Post("/drop", {{"X-Klarvo-Token", "wrong"}}, R"({"paths":["/refused"]})", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  refused = cli.Post("/emit", {{"Host", "evil:" + std::to_string(port_)}, {"X-Klarvo-Token", token_}},
                     R"({"event":"klarvo:show-help"})", "application/json");
  EXPECT_EQ(refused->status, 403);
  auto accepted = cli.Post("/drop", with_token(), R"({"paths":["/accepted"]})", "application/json");
  ASSERT_TRUE(accepted);
  const std::vector<json> messages = events.wait_for(1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["drag_drop"]["paths"], json::array({"/accepted"}));
}

TEST_F(BrowserMode, ServesThePageWithItsPlatformAndPolicy) {
  auto res = client().Get(("/?token=" + token_).c_str());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(res->body.find(R"(<meta name="klarvo-platform" content="linux" />)"), std::string::npos);
  EXPECT_NE(res->get_header_value("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
  EXPECT_FALSE(res->has_header("Set-Cookie"));
  // Nothing is compressed on the loopback, whatever the browser accepts.
  const httplib::Headers compressible = {{"Accept-Encoding", "gzip, deflate, br"}, {"X-Klarvo-Token", token_}};
  for (const auto& answer : {client().Get("/?token=" + token_, compressible),
                             client().Post("/invoke/list_presets", compressible, "{}", "application/json")}) {
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_FALSE(answer->has_header("Content-Encoding"));
  }
  auto logo = client().Get(("/logo.png?token=" + token_).c_str());
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->get_header_value("Content-Type"), "image/png");
  // The picture must arrive byte for byte as it lies on disk.
  EXPECT_EQ(logo->body, read_file(fs::path(KLARVO_TEST_SOURCE_DIR) / "page/dist/logo.png"));
}

TEST_F(BrowserMode, InvokeAnswersAsTheJsonLinesProtocol) {
  const std::vector<std::pair<std::string, std::string>> calls = {
      {"get_version", ""},
      {"list_presets", "{}"},
      {"check_environment", "null"},
      {"analyze_path", R"({"x": 1})"},
      {"quick_look", R"({"path": 1})"},
      {"quick_look", R"({"path": "a", "path": "b"})"},
      {"quick_look", R"([1])"},
      {"no_such_command", "{}"},
  };
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // An empty body over HTTP corresponds to a request line without any "args" key, which is
    // different from passing null.
    const std::string args = calls[i].second.empty() ? "" : R"(,"args":)" + calls[i].second;
    lines.push_back(R"({"id":)" + std::to_string(i) + R"(,"cmd":")" + calls[i].first + "\"" + args + "}");
  }
  // The same calls go to a second bridge over its line protocol with the same cache folder, and
  // its answers are the standard for the HTTP ones. Only the id is taken out, as an HTTP answer
  // needs none.
  const std::vector<json> expected = run_bridge(lines, {"XDG_CACHE_HOME=" + home_->path().string()});
  for (std::size_t i = 0; i < calls.size(); ++i) {
    json want = answer_for(expected, static_cast<int>(i));
    want.erase("id");
    EXPECT_EQ(invoke(calls[i].first, calls[i].second), want) << calls[i].first << " " << calls[i].second;
  }
  // A body that is not JSON cannot be put into a request line, so the expected text is built from
  // the parser's own message.
  EXPECT_EQ(invoke("get_version", "{not json"), (json{{"err", "request is not JSON: " +
                                                             parse_json_input("{not json").error()}}));
}

TEST_F(BrowserMode, EventStreamCarriesEventsAndDropsInOrder) {
  EventStream events(port_, token_);
  ASSERT_TRUE(events.opened());
  auto cli = client();
  auto drop = cli.Post("/drop", with_token(), R"({"paths":["/a b/clip.mov","/c/frames"]})", "application/json");
  ASSERT_TRUE(drop);
  EXPECT_EQ(drop->status, 200);
  // At least one, because a stream from an earlier test may not have been dropped yet.
  EXPECT_GE(json::parse(drop->body)["delivered"].get<int>(), 1);
  cli.Post("/emit", with_token(), R"({"event":"klarvo:show-help","payload":null})", "application/json");
  // Covers no body, no paths, paths that are not a list, and a list with something other than
  // text.
  for (const char* bad : {"", "{}", R"({"paths":"x"})", R"({"paths":[1]})"}) {
    auto refused = cli.Post("/drop", with_token(), bad, "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400) << bad;
  }
  const std::vector<json> messages = events.wait_for(2);
  ASSERT_EQ(messages.size(), 2u);
  // The request has no position; the server adds one at 0, 0, so that the message has the form of
  // a real drop.
  EXPECT_EQ(messages[0], json::parse(R"({"drag_drop":{"type":"drop","paths":["/a b/clip.mov","/c/frames"],
                                         "position":{"x":0.0,"y":0.0}}})"));
  EXPECT_EQ(messages[1], json::parse(R"({"event":"klarvo:show-help","payload":null})"));
}

// A page that went away (a reload, a closed tab) stops counting among those reached within a moment,
// not only once something is written to it: a drop sent meanwhile is not reported as delivered to it.
TEST_F(BrowserMode, AStreamWhosePageWentAwayIsClosedSoon) {
  // Sends a real event and reads how many streams it was delivered to. -1 means there was no
  // answer.
  const auto reached = [] {
    auto res = client().Post("/emit", with_token(), R"({"event":"klarvo:test-ping"})", "application/json");
    return res ? json::parse(res->body)["delivered"].get<int>() : -1;
  };
  const auto within = [](std::chrono::milliseconds limit, const std::function<bool()>& condition) {
    for (const auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last look after the limit, so a condition that became true during the final pause still
    // counts.
    return condition();
  };
  // A baseline instead of zero, since streams of earlier tests may still be counted.
  const int before = reached();
  const int fd = connect_raw();
  const std::string head = head_for("GET /events?token=" + token_, "");
  ASSERT_EQ(send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
  EXPECT_TRUE(within(std::chrono::seconds(2), [&] { return reached() > before; }));
  close(fd);
  // Nothing is sent meanwhile: an event written to the closed connection would end the stream too.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // Not an exact match: an older stream included in the baseline may have ended meanwhile as well.
  EXPECT_LE(reached(), before);
}

TEST_F(BrowserMode, ThumbnailsOnlyFromTheCache) {
  const std::string secret = (home_->path() / "secret.jpg").string();
  // With the token right, a refusal here is about the path alone. The check has to be made on the
  // resolved path: both the one with ".." and the link begin inside the cache folder and end
  // outside it. The folder itself and an empty path are no files to serve.
  const std::pair<std::string, int> cases[] = {
      {(thumbnails_ / "0123456789abcdef.jpg").string(), 200},
      {secret, 404},
      {(thumbnails_ / "../../secret.jpg").string(), 404},
      {(thumbnails_ / "leads-out.jpg").string(), 404},
      {thumbnails_.string(), 404},
      {"", 404},
  };
  for (const auto& [path, status] : cases) {
    auto res = client().Get("/asset", {{"path", path}, {"token", token_}}, with_token());
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, status) << path;
    if (status == 200) {
      EXPECT_EQ(res->body, "jpeg bytes");
      EXPECT_EQ(res->get_header_value("Content-Type"), "image/jpeg");
    }
  }
}

TEST_F(BrowserMode, KeepsAConnectionForTheRequestsThatFollow) {
  // Two requests in one write: the second is already there when the first is answered.
  const std::string call = "POST /invoke/get_version HTTP/1.1\r\nHost: " + host() + "\r\nX-Klarvo-Token: " + token_ +
                           "\r\nContent-Length: 2\r\n";
  // `call` stops before the empty line, so that the second request can add "Connection: close".
  // That header makes the server hang up after both answers, which is what read_until_closed waits
  // for.
  const std::string both = call + "\r\n{}" + call + "Connection: close\r\n\r\n{}";
  const int fd = connect_raw();
  ASSERT_EQ(send(fd, both.data(), both.size(), MSG_NOSIGNAL), static_cast<ssize_t>(both.size()));
  const std::optional<std::string> answers = read_until_closed(fd, std::chrono::seconds(5));
  close(fd);
  ASSERT_TRUE(answers);
  // Starting at 1 skips the status line of the first answer.
  const std::size_t second = answers->find("HTTP/1.1 200", 1);
  EXPECT_TRUE(answers->starts_with("HTTP/1.1 200")) << *answers;
  EXPECT_NE(second, std::string::npos) << *answers;
}

TEST_F(BrowserMode, RefusesATooLongOrStrangersBodyBeforeReadingIt) {
  const std::string token = "X-Klarvo-Token: " + token_ + "\r\n";
  // The token is judged before the length: a gibibyte announced without it gives 403, not 413.
  // With it the limit is 1 MiB, and 1048577 is one byte too many.
  const struct {
    std::string head, status;
  } cases[] = {
      {head_for("POST /invoke/get_version", "Content-Length: 1073741824\r\n"), "403"},
      {head_for("POST /drop", "Content-Length: 1073741824\r\n"), "403"},
      {head_for("POST /drop", token + "Content-Length: 2097152\r\n"), "413"},
      {head_for("POST /invoke/get_version", token + "Content-Length: 1048577\r\n"), "413"},
  };
  for (const auto& c : cases) {
    // Only the head is sent: the answer must come without the body.
    const int fd = connect_raw();
    ASSERT_EQ(send(fd, c.head.data(), c.head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.head.size()));
    const std::optional<std::string> answer = read_until_closed(fd, std::chrono::seconds(2));
    close(fd);
    ASSERT_TRUE(answer) << c.head;
    EXPECT_TRUE(answer->starts_with("HTTP/1.1 " + c.status)) << c.head << *answer;
  }
  // A body of the largest size allowed still gets through.
  std::string paths = R"({"paths":["/largest"]})";
  // Blanks after the closing brace are still valid JSON, so the body can be filled to exactly
  // 1048576 bytes without changing its meaning.
  paths.resize(1024 * 1024, ' ');
  auto res = client().Post("/drop", with_token(), paths, "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(BrowserMode, EndlessHeadsAndBodiesAreCutWithoutBeingKept) {
  const std::string token = "X-Klarvo-Token: " + token_ + "\r\n";
  const std::size_t resident_before = resident_bytes();
  // In turn: headers without end, a request line without end, a chunked body, and a body with a
  // declared length of 64 MiB. The chunk size "3e8" is hexadecimal for the 1000 bytes that follow
  // it.
  const struct {
    std::string head, filler;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: " + host() + "\r\n", "X-Filler: " + std::string(1000, 'a') + "\r\n"},
      {"GET /" + std::string(64 * 1024, 'a'), "aaaa"},
      {head_for("POST /drop", token + "Transfer-Encoding: chunked\r\n"), "3e8\r\n" + std::string(1000, 'a') + "\r\n"},
      {head_for("POST /drop", token + "Content-Length: 67108864\r\n"), std::string(1000, 'a')},
  };
  for (const auto& c : cases) EXPECT_LT(send_without_end(c.head, c.filler), 64u << 20) << c.head.substr(0, 40);
  // Each case could send up to 64 MiB, so a server that stored what it received would grow by more
  // than the 16 MiB allowed here.
  EXPECT_LT(resident_bytes(), resident_before + (16u << 20));
}

TEST_F(BrowserMode, SlowAndEndlessClientsLeaveRoomForOthers) {
  // More trickling connections than there are threads to answer requests, and a few whose head
  // has no end.
  std::vector<int> slow(80);
  for (int& fd : slow) {
    fd = connect_raw();
    send(fd, "G", 1, MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // each one taken in before the next
  }
  std::atomic<bool> done = false;
  std::thread trickle([&] {
    // One tick is 100 ms and a byte goes out on each tenth, so each slow connection sends one byte
    // a second. The bound of 100 ticks ends the thread after some 10 seconds even if `done` is
    // never set.
    for (int tick = 1; !done && tick < 100; ++tick) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (tick % 10 == 0) {
        for (const int fd : slow) send(fd, "G", 1, MSG_NOSIGNAL);
      }
    }
  });
  std::vector<std::thread> endless;
  for (int i = 0; i < 4; ++i) {
    endless.emplace_back([] { send_without_end("GET / HTTP/1.1\r\nHost: " + host() + "\r\n", "X-Filler: aaaaaaaa\r\n"); });
  }
  // Gives the slow and endless clients time to take up whatever they can before the call is
  // measured.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(invoke("get_version", "{}").count("ok"), 1u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  // However slowly the bytes keep coming, the heads' time runs out.
  for (const int fd : slow) {
    // The bytes keep arriving, so a time limit that began anew with each one would never run out.
    // The limit has to cover the head as a whole.
    EXPECT_TRUE(read_until_closed(fd, std::chrono::seconds(6)));
    close(fd);
  }
  done = true;
  trickle.join();
  for (std::thread& thread : endless) thread.join();
}

// Strangers that pipeline requests for the page's script and read none of the answers (their
// receive buffers made small, so the answers cannot be put away for them) hold only the threads of
// the open lane, and each of them for one answer: a call with the token is answered among them.
TEST_F(BrowserMode, PipeliningStrangersCannotHoldTheCallsWithTheToken) {
  // Looks for the largest script, as a longer answer is harder to get rid of when nobody reads it.
  // index.html is only the size to beat at the start.
  std::string script = "/index.html";
  for (const auto& entry : fs::directory_iterator(fs::path(KLARVO_TEST_SOURCE_DIR) / "page/dist/assets")) {
    // The leading slash is cut off because joining a path with an absolute one would discard the
    // left side.
    const fs::path largest = fs::path(KLARVO_TEST_SOURCE_DIR) / "page/dist" / script.substr(1);
    if (entry.path().extension() == ".js" && fs::file_size(entry.path()) > fs::file_size(largest)) {
      script = "/assets/" + entry.path().filename().string();
    }
  }
  std::string pipelined;
  for (int i = 0; i < 16; ++i) pipelined += head_for("GET " + script, "");
  std::vector<int> strangers(200);
  for (int& fd : strangers) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    // Has to be set before connecting, since the window offered to the server is settled during
    // the handshake.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // MSG_DONTWAIT keeps the test from blocking if the server is not taking in the requests.
    send(fd, pipelined.data(), pipelined.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  // The server is answering them by now: some answer has begun to arrive.
  std::vector<pollfd> polled;
  for (const int fd : strangers) polled.push_back({fd, POLLIN, 0});
  ASSERT_GT(poll(polled.data(), polled.size(), 10'000), 0);
  // Has to be answered while all 200 connections are still open and unread.
  EXPECT_EQ(invoke("get_version", "{}")["ok"], "0.7.0");
  // Each stranger gets one answer (or the part of it that it took in time), never the next.
  for (const int fd : strangers) {
    // Reading begins only now, so the server can finish an answer it has started. It must then
    // close the connection, though 15 more requests were sent on it.
    const std::optional<std::string> answers = read_until_closed(fd, std::chrono::seconds(60));
    close(fd);
    ASSERT_TRUE(answers);
    std::size_t count = 0;
    // Counts the status lines. The step of 9 is the length of the text searched for.
    for (std::size_t at = 0; (at = answers->find("HTTP/1.1 ", at)) != std::string::npos; at += 9) ++count;
    EXPECT_EQ(count, 1u);
  }
  EXPECT_EQ(invoke("get_version", "{}")["ok"], "0.7.0");
}

// Ended by a signal, browser mode stops its jobs, leaves no partial file, and exits 128 + the signal,
// as Unix tools do.
TEST(BrowserModeEnd, EachStopSignalEndsTheJobsAndSaysWhichSignal) {
  // The exit codes expected are 143, 130 and 129 in this order, being 128 plus 15, 2 and 1.
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    TempDir dir;
    const fs::path source = dir / "big.jpg";
    // A copy in a folder of its own, so that the list of names at the end shows whatever the job
    // left beside its source.
    fs::copy_file(big_picture(), source);
    const HttpBridge bridge = start_http_bridge({});
    ASSERT_GT(bridge.port, 0);
    // The request returns only when the job ends or the server goes away, so it needs its own
    // thread. Its outcome is not checked, as the server is stopped in the middle of it.
    std::thread job([&] {
      httplib::Client client("127.0.0.1", bridge.port);
      // Keeps the client from giving up on a slow job before the signal is sent.
      client.set_read_timeout(std::chrono::seconds(60));
      const json req = {{"req", {{"job_id", "j"}, {"path", source}, {"preset_id", "image_png"}}}};
      client.Post("/invoke/run_job", {{"X-Klarvo-Token", bridge.token}}, req.dump(), "application/json");
    });
    const auto writing = [&] {
      for (const auto& entry : fs::directory_iterator(dir.path())) {
        std::error_code ignored;
        // A file with this prefix that already has bytes in it shows that the job is in the middle
        // of writing its output.
        if (entry.path().filename().string().starts_with(".klarvo-") && fs::file_size(entry.path(), ignored) > 0) return true;
      }
      return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!writing() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(writing()) << "the job never wrote";
    // Sent only once something has been written, so that there is a partial file to clear away. An
    // earlier signal could pass the test without proving that.
    ASSERT_EQ(kill(bridge.pid, signal), 0);
    int status = 0;
    // Comes before the join: the end of the process closes the connection, and that lets the
    // waiting request return.
    waitpid(bridge.pid, &status, 0);
    job.join();
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    // Just the source may be left, with neither a partial file nor a finished one.
    EXPECT_EQ(names, std::vector<std::string>{"big.jpg"});
  }
}

}  // namespace
}  // namespace klarvo::testing
