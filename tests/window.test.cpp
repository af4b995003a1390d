// klarvo's real window under Xvfb: the embedded page in WebKitGTK, driven through the window's
// test control (a Unix socket handed to klarvo at start, see src/window/linux/test_control.cpp).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <functional>
#include <set>
#include <thread>

#include "process/process.h"
#include "support/test_support.h"

// Starts real klarvo processes, talks to each over a socket and checks what its window, menus,
// dialogs, clipboard and page do. A window object gets a message bus of its own, then the child
// process, then a stream of JSON lines in which an answer is matched to its request by id. The
// first group of tests shares one window, so cards, focus, size and recorded deliveries carry over
// from test to test, and a test puts back what would disturb the next. The quit and language tests
// start windows of their own, since they end the process or depend on its environment.
extern char** environ;

namespace klarvo::testing {
namespace {

// Every script runs as the body of an async function in the page, with `b` the page's own bridge
// module and `until` polling a condition for up to ten seconds.
constexpr char kPrelude[] = R"(
const b = await import(document.querySelector('link[href*="/assets/bridge-"]').href);
const until = async (test) => {
  for (let i = 0; i < 200; i++) { const v = await test(); if (v) return v; await new Promise(r => setTimeout(r, 50)); }
  return false;
};
)";

// Starts `argv` with `env` as its whole environment; the child inherits only `keep_fd` (or nothing).
pid_t start_program(std::vector<std::string> argv, std::vector<std::string> env, int keep_fd = -1) {
  const pid_t pid = fork();
  if (pid == 0) {
    // Clearing the descriptor flags removes close-on-exec in the child alone. The socket pair is
    // made close-on-exec, so this one end survives execve while the parent's end is closed there.
    if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, 0);
    // execve wants null-terminated arrays of mutable pointers. They point into `env` and `argv`,
    // which were taken by value and therefore live in the child until the program is replaced.
    std::vector<char*> envp, arg;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (std::string& a : argv) arg.push_back(a.data());
    arg.push_back(nullptr);
    // No search through PATH is made, so `argv[0]` has to be a full path. execve returns only when
    // it fails.
    execve(arg[0], arg.data(), envp.data());
    // _exit skips the exit handlers and buffered output inherited from the test program, which
    // must run in the parent alone. A program that could not be started thus shows up as exit
    // status 127.
    _exit(127);
  }
  return pid;
}

// The test's environment with `extra` in place of what it names. The locale and a config folder of
// the developer's own are left out: each window's language is the one its test asks for.
std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
  // The part before the first '=': "LANG=sv" gives "LANG". An entry without '=' gives the whole
  // entry, because substr accepts npos as a length.
  const auto name_of = [](std::string_view entry) { return std::string(entry.substr(0, entry.find('='))); };
  // These names are dropped even when `extra` does not mention them, so a test that asks for no
  // language gets none from the machine it runs on.
  std::set<std::string> replaced = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "XDG_CONFIG_HOME"};
  for (const std::string& entry : extra) replaced.insert(name_of(entry));
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    // The inherited entry is left out rather than overwritten, so a name in `extra` does not end
    // up in the list twice.
    if (!replaced.contains(name_of(*e))) env.emplace_back(*e);
  }
  // `extra` is not filtered, so a test can still set one of the names dropped above: with
  // "LANG=en_US.UTF-8" the inherited LANG goes and this one stays.
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// Waits up to `limit` for the child to end; its wait status, or nothing.
std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
  // The steady clock keeps the limit right even if the system's time of day is changed while
  // waiting.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    // With WNOHANG the call returns 0 while the child still runs. Once it returns the pid, the
    // child has been reaped, and that pid must not be waited for or signalled again. The check
    // comes before the deadline, so a child that has already ended is found even with a limit of
    // zero.
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A DBus session of the test's own: klarvo is one instance per session, so each window under test
// gets a session where it is alone, and a second start finds exactly that window. It starts no
// services, so nothing outlives it.
class PrivateBus {
 public:
  PrivateBus() {
    // Both files sit in the bus's own temporary folder, so buses of different windows cannot meet
    // at one socket path.
    const fs::path socket = dir_ / "bus", config = dir_ / "bus.conf";
    address_ = "unix:path=" + socket.string();
    write_file(config, "<busconfig><type>session</type><listen>" + address_ +
                           "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
    // With --nofork the daemon stays the direct child that start_program returned, which is what
    // lets the destructor signal and reap it by `pid_`.
    pid_ = start_program({"/usr/bin/dbus-daemon", "--config-file=" + config.string(), "--nofork", "--nopidfile",
                          "--nosyslog"},
                         environment_with({}));
    // The daemon is taken to be up once its socket file exists. The wait is at most 250 rounds of
    // 20 ms, five seconds.
    for (int i = 0; i < 250 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A fatal gtest assertion cannot be used in a constructor, so the failure is recorded and
    // construction goes on.
    if (!fs::exists(socket)) ADD_FAILURE() << "dbus-daemon did not start";
  }
  ~PrivateBus() {
    // The daemon is asked to end and then waited for without a limit. `dir_` is destroyed only
    // after this body, so the folder with the socket goes away after the daemon has.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  // A copy would signal and reap the same process a second time.
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  std::string variable() const { return "DBUS_SESSION_BUS_ADDRESS=" + address_; }

 private:
  TempDir dir_;
  std::string address_;
  pid_t pid_ = -1;
};

// One running klarvo together with the bus it lives on and the test's end of its control socket.
// Requests go out one at a time through `call`, and the other methods build on that. The
// destructor ends the process, so a test can return early at a failed assertion without leaving a
// window behind.
class KlarvoWindow {
 public:
  KlarvoWindow(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
    int pair[2];
    // Close-on-exec on both ends keeps them out of other children, such as a second klarvo start.
    // A stray copy of the test's end would keep klarvo from seeing the connection close.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) throw std::runtime_error("socketpair");
    control_ = pair[0];
    std::vector<std::string> env = environment_with(extra_env);
    env.push_back(bus_.variable());
    // A descriptor keeps its number across fork and execve, so the number written here is the one
    // klarvo finds open.
    env.push_back("KLARVO_TEST_FD=" + std::to_string(pair[1]));
    std::vector<std::string> argv = {(bin_dir() / "klarvo").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = start_program(argv, env, pair[1]);
    // The parent drops its copy of the child's end. Otherwise a read on `control_` would not
    // report end of stream when klarvo has died, and `call` would sit out its time limit.
    close(pair[1]);
  }

  ~KlarvoWindow() {
    close(control_);  // klarvo quits when its test goes away
    // `wait_exit` has already reaped the process, so its pid may no longer be waited for.
    if (exited_) return;
    if (wait_for_exit(pid_, std::chrono::seconds(5))) return;
    // Not quitting within five seconds counts as a test failure, but the process is still killed
    // and reaped. `bus_` is destroyed after this body, so klarvo is gone before its bus is.
    ADD_FAILURE() << "klarvo did not quit when its test control closed";
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

  // Sends one request and returns its answer line ({"ok": …} or {"err": …}).
  json call(json request) {
    // The id grows with each request, so an answer can be told from one that belongs to an earlier
    // request.
    request["id"] = ++last_id_;
    const std::string line = dump_json(request) + "\n";
    if (write(control_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {{"err", "write"}};
    for (;;) {
      // A read may bring part of a line or several lines at once. Complete lines are taken from
      // `input_` first, and the socket is read only when none is left.
      const std::size_t nl = input_.find('\n');
      if (nl != std::string::npos) {
        json answer = json::parse(input_.substr(0, nl));
        input_.erase(0, nl + 1);
        // An answer with another id is dropped and the search goes on. That happens when an
        // earlier request ran out of time here and klarvo answered it later.
        if (answer["id"] == last_id_) return answer;
        continue;
      }
      pollfd ready{control_, POLLIN, 0};
      // The thirty seconds count from the latest read, not from the request. They have to be
      // longer than the longest script a test runs in the page, which waits up to 24 seconds.
      if (poll(&ready, 1, 30000) <= 0) return {{"err", "no answer within 30 s"}};
      char buffer[65536];
      const ssize_t n = read(control_, buffer, sizeof buffer);
      // Zero means that the other end was closed, which is also how a crash of klarvo shows. The
      // error comes back as an answer, so callers handle it like any other "err".
      if (n <= 0) return {{"err", "klarvo closed its test control"}};
      input_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // For requests that must succeed: an error is recorded as a test failure and the test goes on
  // with a null value. Callers that need the value to continue have to assert on it.
  json ok(json request) {
    const json answer = call(std::move(request));
    EXPECT_FALSE(answer.contains("err")) << dump_json(answer);
    return answer.value("ok", json());
  }

  // The prelude goes in front of the script, so `b` and `until` are there for it, and what the
  // script returns is the result. `until` gives false when its time runs out instead of throwing,
  // so a caller sees a timeout as false in place of the expected value.
  json eval(const std::string& script) { return ok({{"op", "eval"}, {"script", std::string(kPrelude) + script}}); }

  // Asks again until `wanted` holds for the answer, for up to ten seconds; returns the last answer.
  json ask_until(const json& request, const std::function<bool(const json&)>& wanted) {
    json answer;
    // 200 rounds with 50 ms between them make about ten seconds, plus the time the requests
    // themselves take.
    for (int i = 0; i < 200; ++i) {
      answer = ok(request);
      // Running out of rounds is not reported here: the last answer is returned whether or not it
      // was the wanted one, so the caller has to check it.
      if (wanted(answer)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return answer;
  }

  // Page-ready: the page's own get_version call has been answered through the bridge.
  bool page_ready() { return call({{"op", "wait_answered"}, {"command", "get_version"}}).contains("ok"); }

  // Waits for klarvo to end by itself; its wait status, or nothing.
  std::optional<int> wait_exit(std::chrono::milliseconds limit) {
    // When the status arrives the process has been reaped, and `exited_` tells the destructor not
    // to wait for it again. On a timeout the flag stays false and the destructor still cleans up.
    const std::optional<int> status = wait_for_exit(pid_, limit);
    exited_ = status.has_value();
    return status;
  }

  // Starts klarvo once more, as a second start from the desktop would, in this window's session.
  pid_t start_again(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {(bin_dir() / "klarvo").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    // Sharing this window's bus is what makes the new process find the running one. It gets no
    // control socket, and the caller has to reap the returned pid.
    return start_program(argv, environment_with({bus_.variable(), "NO_AT_BRIDGE=1"}));
  }

 private:
  // Declared first, so the bus is up before the constructor body starts klarvo and is torn down
  // after the destructor body has ended it.
  PrivateBus bus_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int control_ = -1;
  int last_id_ = 0;
  // Bytes read from the socket but not yet used, kept between calls. It can end in the middle of a
  // line.
  std::string input_;
};

// Values handed out of the page lose the order of their keys on the way; compare them as sets.
nlohmann::json unordered(const json& value) { return nlohmann::json::parse(dump_json(value)); }

// Makes a plain red picture 16 pixels wide; the thumbnail test recognises a loaded picture by that
// width.
void make_jpeg(const fs::path& path) {
  const auto made = run_capture({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=16x12", "-frames:v",
                                 "1", path.string()});
  // A fatal assertion ends only this helper, not the test that called it.
  ASSERT_TRUE(made && made.value().status.success()) << path;
}

// One klarvo window serves all tests of this fixture. What a test leaves behind is seen by the
// later ones, so size, focus, patched page functions and added elements are put back, and checks
// on recorded deliveries look for their own paths.
class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new TempDir;
    // Has to match the XDG_CACHE_HOME handed to klarvo below, with klarvo/thumbnails under it.
    thumbnails_ = home_->path() / "cache/klarvo/thumbnails";
    fs::create_directories(thumbnails_);
    make_jpeg(thumbnails_ / "inside.jpg");
    make_jpeg(home_->path() / "outside.jpg");
    // A link inside the cache to a picture outside it: its path looks allowed, and only following
    // the link shows where it leads.
    fs::create_symlink(home_->path() / "outside.jpg", thumbnails_ / "leads-out.jpg");
    launched_ = {(home_->path() / "a clip.mov").string(), (home_->path() / "b.png").string()};
    // The files exist before klarvo starts, since they are its command line arguments. Their
    // content is no real media; the test that uses them looks only at the paths that are
    // delivered.
    for (const std::string& path : launched_) write_file(path, "x");
    window_ = new KlarvoWindow(launched_, {"HOME=" + home_->path().string(),
                                           "XDG_CACHE_HOME=" + (home_->path() / "cache").string(), "NO_AT_BRIDGE=1",
                                           "MESA_SHADER_CACHE_DISABLE=true",
                                           // Keys sent to the window arrive as the X server's core events.
                                           "GDK_CORE_DEVICE_EVENTS=1"});
    // Waiting for the first answered call here means the tests can run scripts in the page
    // straight away.
    ASSERT_TRUE(window_->page_ready());
  }

  static void TearDownTestSuite() {
    // The window goes first: klarvo still uses the cache in this folder while it runs.
    delete window_;
    delete home_;
  }

  static KlarvoWindow& window() { return *window_; }

  static inline TempDir* home_ = nullptr;
  static inline fs::path thumbnails_;
  static inline std::vector<std::string> launched_;
  static inline KlarvoWindow* window_ = nullptr;
};

TEST_F(WindowTest, ShowsTheEmbeddedPageInItsWindow) {
  const json shown = window().ok({{"op", "window"}});
  EXPECT_EQ(shown["title"], "klarvo");
  EXPECT_EQ(shown["width"], 920);
  EXPECT_EQ(shown["height"], 600);
  EXPECT_EQ(shown["uri"], "klarvo://app/index.html");

  // The page answers from the files built into klarvo, and its header shows the version that its
  // get_version call brought back through the bridge.
  const json page = window().eval(R"(
    const html = await (await fetch('/index.html')).text();
    await until(() => document.querySelector('.version'));
    return { html, version: document.querySelector('.version').textContent,
             platform: document.querySelector('.shell').dataset.platform, bridgePlatform: b.platform,
             logo: await until(() => document.querySelector('img.wordmark').naturalWidth) };
  )");
  // Compared as a whole with the built page in the source tree, so a klarvo built from an older
  // page fails here.
  EXPECT_EQ(page["html"], read_file(fs::path(KLARVO_TEST_SOURCE_DIR) / "page/dist/index.html"));
  // The version is written out, so it has to be changed here together with klarvo's own.
  EXPECT_EQ(page["version"], "v0.7.0");
  EXPECT_EQ(page["platform"], "linux");
  EXPECT_EQ(page["bridgePlatform"], "linux");
  // The natural width stays 0 until a picture has loaded and been decoded, so a positive number
  // shows that the logo was really served.
  EXPECT_GT(page["logo"].get<int>(), 0);

  fs::create_directories(fs::path(KLARVO_TEST_ARTIFACT_DIR));
  window().ok({{"op", "screenshot"}, {"path", (fs::path(KLARVO_TEST_ARTIFACT_DIR) / "window.png").string()}});
  // Only guards against an empty or nearly empty picture; what it shows is not compared.
  EXPECT_TRUE(fs::file_size(fs::path(KLARVO_TEST_ARTIFACT_DIR) / "window.png") > 1000);
}

// Sends the same calls through the page and through `run_bridge` and expects equal answers. The
// list mixes commands that should work with wrong arguments and an unknown command, so the error
// texts are compared too.
TEST_F(WindowTest, BridgeAnswersAsKlarvoBridgeDoes) {
  const std::vector<std::pair<std::string, std::string>> calls = {
      {"get_version", "{}"},
      {"list_presets", "{}"},
      {"analyze_path", R"({"x": 1})"},
      {"reveal_in_finder", R"({"path": 5})"},
      {"no_such_command", "{}"},
  };
  std::vector<std::string> lines;
  std::string script = "const out = []; const calls = [";
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // Each call is written twice from one entry. The first becomes the line
    // {"id":0,"cmd":"get_version","args":{}} for the bridge and the element ['get_version', {}] in
    // the script.
    lines.push_back(R"({"id":)" + std::to_string(i) + R"(,"cmd":")" + calls[i].first + R"(","args":)" + calls[i].second + "}");
    script += "['" + calls[i].first + "', " + calls[i].second + "],";
  }
  // Each call has its own try, so a refused one becomes an {err} entry and the answers keep the
  // positions of the calls.
  script += R"(];
    for (const [cmd, args] of calls) {
      try { out.push({ ok: await b.invoke(cmd, args) }); } catch (e) { out.push({ err: e }); }
    }
    return out;)";
  const json answers = window().eval(script);
  const std::vector<json> expected = run_bridge(lines);
  ASSERT_EQ(answers.size(), calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    json want = answer_for(expected, static_cast<int>(i));
    // The page hands back results without an id, so the id is removed before comparing.
    want.erase("id");
    EXPECT_EQ(unordered(answers[i]), unordered(want)) << calls[i].first;
  }
}

TEST_F(WindowTest, MenuBarHasTheSwedishMenus) {
  const json menus = window().ok({{"op", "window"}})["menus"];
  const auto item = [](const char* label, const char* accelerator) {
    return json{{"label", label}, {"accelerator", accelerator}};
  };
  // The submenu's choices carry an `active` mark and no accelerator, so they are written out
  // instead of being built with `item`.
  json language = item("Språk / Language", "");
  language["items"] = {{{"label", "Systemets språk"}, {"active", true}},
                       {{"label", "Svenska"}, {"active", false}},
                       {{"label", "English"}, {"active", false}}};
  const json expected = json::array({
      {{"label", "klarvo"},
       {"items", {item("Om klarvo", ""), "—", language, "—", item("Avsluta klarvo", "<Primary>q")}}},
      {{"label", "Arkiv"}, {"items", {item("Öppna…", "<Primary>o"), item("Öppna mapp…", "<Primary><Shift>o")}}},
      {{"label", "Redigera"},
       {"items",
        {item("Ångra", "<Primary>z"), item("Gör om", "<Primary><Shift>z"), "—", item("Klipp ut", "<Primary>x"),
         item("Kopiera", "<Primary>c"), item("Klistra in", "<Primary>v"), item("Markera allt", "<Primary>a")}}},
      {{"label", "Fönster"}, {"items", {item("Minimera", ""), item("Maximera", ""), "—", item("Stäng", "<Primary>w")}}},
      {{"label", "Hjälp"}, {"items", {item("klarvo hjälp", "<Primary>question")}}},
  });
  json shown = menus;
  for (json& menu : shown) {
    for (json& entry : menu["items"]) {
      // The expected menus name no ids, so they are taken out of a copy. Separators are plain
      // strings, "—", and have nothing to erase.
      if (entry.is_object()) entry.erase("id");
    }
  }
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(menus[4]["items"][0]["id"], "klarvo_help");
  // The fixture's environment has no locale, and the window then speaks Swedish. The command
  // exists only in the window, so the bridge on its own answers that it is not found.
  EXPECT_EQ(window().eval("return await b.invoke('get_language');"), "sv");
  const std::vector<json> bridge = run_bridge({R"({"id":1,"cmd":"get_language"})"});
  EXPECT_EQ(answer_for(bridge, 1)["err"], "command get_language not found");
}

TEST_F(WindowTest, HelpItemAndShortcutEmitShowHelp) {
  // The list lives on the page's window object because each eval is a script of its own, and local
  // names would be gone by the next one.
  window().eval("window.helpEvents = []; await b.listen('klarvo:show-help', p => window.helpEvents.push(p));");
  window().ok({{"op", "menu"}, {"path", {"Hjälp", "klarvo hjälp"}}});
  // The event carries no payload, so one event reads as [null] and the shortcut's makes it [null,
  // null]. Waiting for an exact length keeps the two ways of asking for help apart.
  EXPECT_EQ(window().eval("return await until(() => window.helpEvents.length === 1 && window.helpEvents);"),
            json::array({nullptr}));
  window().ok({{"op", "key"}, {"key", "question"}, {"modifiers", {"control", "shift"}}});
  EXPECT_EQ(window().eval("return await until(() => window.helpEvents.length === 2 && window.helpEvents);"),
            json::array({nullptr, nullptr}));
  // The page's own listener opened its help overlay.
  EXPECT_EQ(window().eval("return !!document.querySelector('[role=dialog][aria-label=\"klarvo hjälp\"]');"), true);
}

TEST_F(WindowTest, ThumbnailSchemeServesOnlyTheThumbnailCache) {
  const std::string out = (home_->path() / "outside.jpg").string();
  // Each path is paired with whether it may load. From home/cache/klarvo/thumbnails the three ".."
  // lead to klarvo, cache and home, so the third path names the same file as the second while
  // starting inside the cache.
  const std::vector<std::pair<std::string, bool>> cases = {
      {(thumbnails_ / "inside.jpg").string(), true},
      {out, false},
      {(thumbnails_ / "../../../outside.jpg").string(), false},
      {(thumbnails_ / "leads-out.jpg").string(), false},
      {(thumbnails_ / "missing.jpg").string(), false},
      {thumbnails_.string(), false},
  };
  json paths = json::array();
  for (const auto& c : cases) paths.push_back(c.first);
  // A picture that loads reports its width and one that is refused gives -1. Errors are turned
  // into values so that one refusal does not end the loop, and the plain file: address is tried
  // last, after the listed paths.
  const json widths = window().eval("const paths = " + dump_json(paths) + R"(;
    const load = (src) => new Promise((r) => { const i = new Image(); i.onload = () => r(i.naturalWidth); i.onerror = () => r(-1); i.src = src; });
    const out = [];
    for (const p of paths) out.push(await load(b.thumbnailUrl(p)));
    out.push(await load('file://)" + out + R"('));
    return out;)");
  ASSERT_EQ(widths.size(), cases.size() + 1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Both sides are booleans: an allowed path must give exactly the 16 pixels of the test
    // picture, and a refused one anything else.
    EXPECT_EQ(widths[i].get<int>() == 16, cases[i].second) << cases[i].first;
  }
  EXPECT_EQ(widths.back(), -1) << "a file: address must not load";
}

TEST_F(WindowTest, DragsReachThePageWithTheirPaths) {
  window().eval("window.drags = []; await b.onDragDrop(e => window.drags.push(e));");
  const json paths = {"/tmp/one.mov", "/tmp/två bilder"};
  window().ok({{"op", "drag"}, {"paths", paths}, {"drop", false}});
  // A drag that is not dropped gives three events: enter, over and leave. They are awaited before
  // the next drag starts, so the two sequences cannot mix.
  window().eval("await until(() => window.drags.length === 3);");
  window().ok({{"op", "drag"}, {"paths", paths}, {"drop", true}});
  // Three more events from the dropped drag make six.
  const json drags = window().eval("return await until(() => window.drags.length >= 6 && window.drags);");
  // Where the test control places a drag: it enters at one point and moves to the other. A drop
  // reports the point of the last move.
  const json at = {{"x", 100.0}, {"y", 100.0}}, over = {{"x", 120.0}, {"y", 110.0}};
  const json expected = json::array({
      {{"type", "enter"}, {"paths", paths}, {"position", at}},
      {{"type", "over"}, {"position", over}},
      {{"type", "leave"}},
      {{"type", "enter"}, {"paths", paths}, {"position", at}},
      {{"type", "over"}, {"position", over}},
      {{"type", "drop"}, {"paths", paths}, {"position", over}},
  });
  EXPECT_EQ(unordered(drags), unordered(expected));
  // The page's own listener saw the drop, and no drop made the window leave the page.
  EXPECT_EQ(window().ok({{"op", "window"}})["uri"], "klarvo://app/index.html");
}

TEST_F(WindowTest, FilesFromTheCommandLineArriveAsOneDrop) {
  json drops = json::array();
  // The log of deliveries holds other messages as well, so only those that are drops are picked
  // out.
  for (const json& message : window().ok({{"op", "deliveries"}})) {
    if (message.contains("drag_drop") && message["drag_drop"]["type"] == "drop") drops.push_back(message["drag_drop"]);
  }
  ASSERT_GE(drops.size(), 1u);
  // The drop from the start is the first in the log, whatever later tests have dropped since. One
  // entry with both paths shows that they were not delivered one by one.
  EXPECT_EQ(drops[0]["paths"], json(launched_));
}

TEST_F(WindowTest, ASecondStartHandsItsFilesToTheWindowAndEnds) {
  // The window is sent to the background first. Without that, finding it active at the end would
  // not show that the second start raised it.
  window().ok({{"op", "focus"}, {"elsewhere", true}});
  ASSERT_EQ(window().ask_until({{"op", "window"}}, [](const json& w) { return w["active"] == false; })["active"], false);
  const std::vector<std::string> paths = {(home_->path() / "andra start.mov").string(), "/tmp/saknas.png"};
  const pid_t second = window().start_again(paths);
  const std::optional<int> status = wait_for_exit(second, std::chrono::seconds(20));
  // A start that hangs is killed and reaped before the assertion below can leave the test.
  if (!status) {
    kill(second, SIGKILL);
    waitpid(second, nullptr, 0);
  }
  ASSERT_TRUE(status) << "the second start did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;

  // Searches the whole log, since drops from earlier tests are in it too. The paths must match
  // exactly and in order.
  const auto dropped = [&paths](const json& deliveries) {
    return std::any_of(deliveries.begin(), deliveries.end(), [&paths](const json& m) {
      return m.contains("drag_drop") && m["drag_drop"]["type"] == "drop" && m["drag_drop"]["paths"] == json(paths);
    });
  };
  EXPECT_TRUE(dropped(window().ask_until({{"op", "deliveries"}}, dropped)));
  EXPECT_EQ(window().ask_until({{"op", "window"}}, [](const json& w) { return w["active"] == true; })["active"], true)
      << "the window was to come to the front";
  // Takes back the focus request from the start of the test, for the tests that follow.
  window().ok({{"op", "focus"}, {"elsewhere", false}});
  // A name with a typo is handed over like any other, and the page shows it as a path that is not there.
  const json missing = window().eval(R"(
    const card = await until(() => [...document.querySelectorAll('article.card')].find(c => c.querySelector('.label')?.textContent === 'saknas.png'));
    return [card.classList.contains('gone'), card.querySelector('.unknown-text')?.textContent ?? null, card.querySelectorAll('button.run, .thumb').length];)");
  EXPECT_EQ(missing, json::array({true, "finns inte", 0}));
}

// Asks until the page shows a card for each of `names`; how many cards each name has then.
std::vector<int> cards_named(KlarvoWindow& window, const json& names) {
  // The result of the wait is not used: if a card never comes, the labels are returned as they are
  // and the name gets the count 0, which the caller's comparison then reports.
  const json labels = window.eval("const names = " + dump_json(names) + R"(;
    const labels = () => [...document.querySelectorAll('article.card .label')].map(e => e.textContent);
    await until(() => names.every(n => labels().includes(n)));
    return labels();)");
  std::vector<int> counts;
  // Counting instead of only looking for the name lets a caller see that one file did not become
  // two cards.
  for (const json& name : names) counts.push_back(static_cast<int>(std::count(labels.begin(), labels.end(), name)));
  return counts;
}

// Asks until the window's file chooser is shown (or, with `shown` false, gone); its description.
json chooser_once(KlarvoWindow& window, bool shown) {
  // The answer is null while no chooser is open. With `shown` true the wait ends once it is not
  // null, and with `shown` false once it is.
  return window.ask_until({{"op", "chooser"}}, [shown](const json& c) { return c.is_null() != shown; });
}

TEST_F(WindowTest, OpenShowsTheDesktopChooserAndWhatIsChosenBecomesCards) {
  const fs::path dir = home_->path() / "öppnas";
  fs::create_directories(dir / "en mapp");
  make_jpeg(dir / "bild.jpg");
  write_file(dir / "klipp.mov", "x");
  make_jpeg(dir / "en mapp" / "inne.jpg");
  window().ok({{"op", "key"}, {"key", "o"}, {"modifiers", {"control"}}});
  const json chooser = chooser_once(window(), true);
  ASSERT_TRUE(chooser.is_object()) << "Ctrl+O showed no chooser";
  EXPECT_EQ(chooser["title"], "Öppna");
  EXPECT_EQ(chooser["folders"], false);
  EXPECT_EQ(chooser["multiple"], true);
  EXPECT_EQ(chooser["modal"], true);
  EXPECT_EQ(chooser["windows"], 1) << "without a portal the chooser is GTK's own dialog";

  // Two files and a folder in one answer; the folder becomes a card of its own under its own name.
  const json chosen = {(dir / "bild.jpg").string(), (dir / "klipp.mov").string(), (dir / "en mapp").string()};
  window().ok({{"op", "chooser_answer"}, {"paths", chosen}});
  EXPECT_TRUE(chooser_once(window(), false).is_null());
  EXPECT_EQ(cards_named(window(), {"bild.jpg", "klipp.mov", "en mapp"}), (std::vector<int>{1, 1, 1}));
  const json deliveries = window().ok({{"op", "deliveries"}});
  // Looks for one drop holding the three paths in the order chosen, among what earlier tests have
  // left in the log.
  EXPECT_TRUE(std::any_of(deliveries.begin(), deliveries.end(), [&chosen](const json& m) {
    return m.contains("drag_drop") && m["drag_drop"]["type"] == "drop" && m["drag_drop"]["paths"] == chosen;
  })) << "the chosen paths were to arrive as one drop";
}

// A drop of many files: the page's calls through the window's message bridge wait in the page's one
// queue, as they do over HTTP, so no more than four are ever under way, and every card completes (a
// card far from the view holds its parts hidden while empty, and its thumbnail's address).
TEST_F(WindowTest, ADropOfManyFilesKeepsFourCallsUnderWayAtMost) {
  const fs::path dir = home_->path() / "många";
  fs::create_directories(dir);
  // One ffmpeg run writes thirty different frames as bild_01.jpg to bild_30.jpg, which is quicker
  // than a run for each picture.
  const auto made = run_capture({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x24:rate=25",
                                 "-frames:v", "30", (dir / "bild_%02d.jpg").string()});
  ASSERT_TRUE(made && made.value().status.success());
  json paths = json::array();
  for (int i = 1; i <= 30; ++i) {
    // Rebuilds the names ffmpeg made with two digits: 9 gives bild_09.jpg and 10 gives
    // bild_10.jpg.
    paths.push_back((dir / ((i < 10 ? "bild_0" : "bild_") + std::to_string(i) + ".jpg")).string());
  }
  // Puts a counting function in front of the page's way to klarvo. The count goes up when a call
  // is sent and down when it ends, whether it succeeded or failed. The original function is kept
  // on the window object, so that the next script can put it back.
  window().eval(R"(
    const handler = window.webkit.messageHandlers.klarvo;
    const post = handler.postMessage;
    const seen = (window.underWay = { now: 0, most: 0, post });
    handler.postMessage = (message) => {
      seen.now += 1;
      seen.most = Math.max(seen.most, seen.now);
      return post.call(handler, message).finally(() => (seen.now -= 1));
    };)");
  window().ok({{"op", "drag"}, {"paths", paths}, {"drop", true}});
  // Thirty files can take longer than the ten seconds of `until`, so the script has its own loop
  // of 480 rounds of 50 ms, 24 seconds, still below the limit in `call`. Afterwards it restores
  // the original function. The raw string needs its own delimiter because the selectors contain a
  // closing bracket followed by a quote.
  const json complete = window().eval(R"js(
    const done = () => [...document.querySelectorAll("article.card")].filter((card) =>
      card.querySelector(".label")?.textContent.startsWith("bild_") && card.querySelector(".out-zone:not([hidden]) .out-name") &&
      card.querySelector(".thumb:is([data-thumb], :has(img[src]))") && card.querySelector(".facts:not([hidden])")).length;
    for (let i = 0; i < 480 && done() < 30; i++) await new Promise((r) => setTimeout(r, 50));
    const handler = window.webkit.messageHandlers.klarvo;
    handler.postMessage = window.underWay.post;
    return { cards: done(), most: window.underWay.most };)js");
  EXPECT_EQ(complete["cards"], 30);
  // Exactly four: more would mean that the queue let too many out, fewer that it never filled.
  EXPECT_EQ(complete["most"], 4) << "the page's queue lets four calls out at once";
}

TEST_F(WindowTest, TheDropZoneAndTheFolderItemOpenTheChooserToo) {
  // A help overlay from an earlier test would cover the drop zone, and a busy zone is waited out.
  // The script then returns the middle of the zone as whole pixels for the click.
  const json zone = window().eval(R"(
    document.querySelector('[role=dialog] button[aria-label="Stäng"]')?.click();  // help, if a test left it open
    await until(() => !document.querySelector('[role=dialog]') && !document.querySelector('.drop-zone.busy'));
    const r = await until(() => document.querySelector('.drop-zone')?.getBoundingClientRect());
    return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };)");
  ASSERT_TRUE(zone.is_object());
  window().ok({{"op", "click"}, {"x", zone["x"]}, {"y", zone["y"]}});
  const json clicked = chooser_once(window(), true);
  ASSERT_TRUE(clicked.is_object()) << "a click on the drop zone showed no chooser";
  EXPECT_EQ(clicked["folders"], false);
  // Counted while the first chooser is open, so the comparison at the end covers both cancelled
  // choosers.
  const std::size_t drops = window().ok({{"op", "deliveries"}}).size();
  // An empty list of paths stands for closing the chooser without choosing.
  window().ok({{"op", "chooser_answer"}, {"paths", json::array()}});  // cancelled
  EXPECT_TRUE(chooser_once(window(), false).is_null());

  window().ok({{"op", "menu"}, {"path", {"Arkiv", "Öppna mapp…"}}});
  const json folders = chooser_once(window(), true);
  ASSERT_TRUE(folders.is_object());
  EXPECT_EQ(folders["title"], "Öppna mapp");
  EXPECT_EQ(folders["folders"], true);
  EXPECT_EQ(folders["multiple"], true);
  window().ok({{"op", "chooser_answer"}, {"paths", json::array()}});
  EXPECT_TRUE(chooser_once(window(), false).is_null());
  EXPECT_EQ(window().ok({{"op", "deliveries"}}).size(), drops) << "a cancelled chooser drops nothing";
}

TEST_F(WindowTest, PastedFilesBecomeCardsAndATextFieldKeepsItsPaste) {
  const fs::path dir = home_->path() / "kopierat";
  fs::create_directories(dir);
  make_jpeg(dir / "kopia ett.jpg");
  make_jpeg(dir / "kopia två.jpg");
  // Percent-encodes a path for a file: address, byte by byte. The bytes are read as unsigned,
  // which isalnum and the shift need for letters outside ASCII: a space becomes %20 and the two
  // bytes of "å" become %C3%A5.
  const auto uri = [](const fs::path& path) {
    std::string out = "file://";
    for (const unsigned char c : path.string()) {
      if (std::isalnum(c) || std::string_view("/-._~").find(static_cast<char>(c)) != std::string_view::npos) {
        out += static_cast<char>(c);
      } else {
        constexpr char kHex[] = "0123456789ABCDEF";
        out += {'%', kHex[c >> 4], kHex[c & 15]};
      }
    }
    return out;
  };
  // Two clipboard formats for copied files. The first begins with the word "copy" on its own line;
  // the second has a comment line starting with '#' and line ends of CR LF, and neither may be
  // taken for a file.
  const std::vector<std::pair<std::string, std::string>> offers = {
      {"x-special/gnome-copied-files", "copy\n" + uri(dir / "kopia ett.jpg")},
      {"text/uri-list", "# kopierat\r\n" + uri(dir / "kopia två.jpg") + "\r\n"},
  };
  const std::vector<std::string> names = {"kopia ett.jpg", "kopia två.jpg"};
  for (std::size_t i = 0; i < offers.size(); ++i) {
    // A focused text field would take the paste for itself, so focus is removed first.
    window().eval("document.activeElement?.blur();");
    window().ok({{"op", "offer_clipboard"}, {"target", offers[i].first}, {"text", offers[i].second}});
    window().ok({{"op", "key"}, {"key", "v"}, {"modifiers", {"control"}}});
    EXPECT_EQ(cards_named(window(), {names[i]}), std::vector<int>{1}) << offers[i].first;
  }

  window().ok({{"op", "offer_clipboard"}, {"target", "UTF8_STRING"}, {"text", "inklistrat"}});
  // The opposite case: with a text field focused, the same keys must put the text into the field.
  window().eval(R"(
    const field = document.createElement('input');
    field.id = 'paste-test';
    document.body.append(field);
    field.focus();)");
  window().ok({{"op", "key"}, {"key", "v"}, {"modifiers", {"control"}}});
  // Reads the value before removing the field, so the page is left as it was.
  EXPECT_EQ(window().eval("const f = document.getElementById('paste-test'); const v = await until(() => f.value); "
                          "f.remove(); return v;"),
            "inklistrat");
}

TEST_F(WindowTest, ClipboardTakesTextFromThePage) {
  window().eval("await b.writeText('brew install ffmpeg');");
  EXPECT_EQ(window().ok({{"op", "clipboard"}}), "brew install ffmpeg");
}

TEST_F(WindowTest, EditItemsDriveThePage) {
  // The field stays in the page, focused, through the following menu choices, because each of them
  // acts on what is focused and selected. The last script removes it.
  window().eval(R"(
    const field = document.createElement('input');
    field.id = 'edit-test';
    field.value = 'hej klarvo';
    document.body.append(field);
    field.focus();)");
  window().ok({{"op", "menu"}, {"path", {"Redigera", "Markera allt"}}});
  window().ok({{"op", "menu"}, {"path", {"Redigera", "Kopiera"}}});
  // Asked repeatedly, since the copied text may reach the clipboard after the menu request has
  // been answered.
  EXPECT_EQ(window().ask_until({{"op", "clipboard"}}, [](const json& clip) { return clip == "hej klarvo"; }), "hej klarvo");
  window().ok({{"op", "menu"}, {"path", {"Redigera", "Klipp ut"}}});
  // The word 'cut' is returned only when the field is empty; a timeout gives false instead.
  EXPECT_EQ(window().eval("return await until(() => document.getElementById('edit-test').value === '' && 'cut');"),
            "cut");
  window().ok({{"op", "menu"}, {"path", {"Redigera", "Ångra"}}});
  EXPECT_EQ(window().eval("const f = document.getElementById('edit-test'); const v = await until(() => f.value); "
                          "f.remove(); return v;"),
            "hej klarvo");
}

TEST_F(WindowTest, PageStaysAndRunsOnlyItsOwnScripts) {
  // Tries an inline script, a new window, a local file and a move to another site. The pause gives
  // the move time to happen if it were allowed, so that reading the address afterwards means
  // something.
  const json result = window().eval(R"(
    const inline = document.createElement('script');
    inline.textContent = 'window.inlineRan = true';
    document.head.append(inline);
    const opened = window.open('https://example.com/', '_blank');
    let fileRead = 'refused';
    try { await fetch('file:///etc/hostname'); fileRead = 'read'; } catch (e) {}
    location.href = 'https://example.com/';
    await new Promise(r => setTimeout(r, 300));
    return { inlineRan: window.inlineRan === true, opened: opened !== null, fileRead, at: location.href };
  )");
  EXPECT_EQ(result["inlineRan"], false);
  EXPECT_EQ(result["opened"], false);
  EXPECT_EQ(result["fileRead"], "refused");
  EXPECT_EQ(result["at"], "klarvo://app/index.html");
}

// The page calls notify_batch_done when its last queued job ends. Only the window has that command,
// and only a window in the background tells the desktop.
TEST_F(WindowTest, OnlyTheUsersOwnClickSendsALinkOut) {
  // Two addresses with two targets each, clicked plainly, with Ctrl and with Shift, make twelve
  // clicks from the script. The link left in the page lies fixed above everything else, so that
  // the real click later hits it.
  const json at = window().eval(R"(
    const link = (href, target) => {
      const a = Object.assign(document.createElement('a'), { href, target, textContent: 'ut' });
      Object.assign(a.style, { position: 'fixed', left: '10px', top: '10px', width: '120px', height: '40px',
                               display: 'block', zIndex: 99999, background: 'white' });
      document.body.append(a);
      return a;
    };
    // What the test control runs counts as the user's doing; what a page's script does after a
    // load of its own does not.
    await fetch('/index.html');
    for (const href of ['https://example.com/skript', 'mailto:skript@example.com']) {
      for (const target of ['_blank', '']) {
        const a = link(href, target);
        a.click();
        for (const keys of [{ ctrlKey: true }, { shiftKey: true }]) {
          a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, ...keys }));
        }
        a.remove();
      }
    }
    await new Promise(r => setTimeout(r, 300));
    const r = link('https://example.com/ut', '_blank').getBoundingClientRect();
    return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };)");
  EXPECT_EQ(window().ok({{"op", "links"}}), json::array()) << "a script's click sent a link out";
  // WebKit now and then lets the first click sent this way pass without acting on it; the click is
  // sent again until one is taken.
  json links;
  // At most five clicks, each followed by up to 40 looks 50 ms apart, about two seconds, before
  // the next is tried.
  for (int i = 0; i < 5 && links.empty(); ++i) {
    window().ok({{"op", "click"}, {"x", at["x"]}, {"y", at["y"]}});
    for (int j = 0; j < 40 && links.empty(); ++j) {
      links = window().ok({{"op", "links"}});
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ASSERT_FALSE(links.empty()) << "the user's click sent nothing out";
  // A repeated click may have sent the same address more than once, so the content of each entry
  // is checked and not their number.
  for (const json& link : window().ok({{"op", "links"}})) EXPECT_EQ(link, "https://example.com/ut");
  // The link lies on top of the page and would catch clicks meant for what is under it.
  window().eval("document.querySelectorAll('a[target=_blank]').forEach(a => a.remove());");
}

TEST_F(WindowTest, BatchEndIsToldToTheDesktopFromTheBackground) {
  // Turns both outcomes into a value: {ok: null} when the command is accepted and {err: text} when
  // it is refused, so the refusal can be compared like the rest.
  const auto notify = [](const json& args) {
    return window().eval("try { return { ok: await b.invoke('notify_batch_done', " + dump_json(args) +
                         ") }; } catch (e) { return { err: e }; }");
  };
  // Waits for the wanted state but returns the last one seen, so the caller's comparison fails if
  // the change never came.
  const auto active = [](bool wanted) {
    return window().ask_until({{"op", "window"}}, [wanted](const json& w) { return w["active"] == wanted; })["active"];
  };
  ASSERT_EQ(active(true), true);
  // Sent while the window is in front: the command succeeds, but its numbers must not appear among
  // the notices checked below.
  EXPECT_EQ(notify({{"done", 12}, {"failed", 0}}), json({{"ok", nullptr}}));
  window().ok({{"op", "focus"}, {"elsewhere", true}});
  ASSERT_EQ(active(false), false);
  EXPECT_EQ(notify({{"done", 11}, {"failed", 1}}), json({{"ok", nullptr}}));
  EXPECT_EQ(notify({{"done", 1}, {"failed", 0}}), json({{"ok", nullptr}}));
  EXPECT_EQ(notify({{"done", "x"}}),
            json({{"err", "invalid args `done` for command `notify_batch_done`: invalid type: string \"x\", "
                          "expected u32"}}));
  window().ok({{"op", "focus"}, {"elsewhere", false}});
  ASSERT_EQ(active(true), true);
  // Two notices for four calls: the one from the foreground and the one with the wrong argument
  // left nothing. The failed part appears only when something failed, and a single file has its
  // own wording.
  EXPECT_EQ(window().ok({{"op", "notifications"}}), json({"11 filer klara · 1 fel", "1 fil klar"}));

  const std::vector<json> bridge = run_bridge({R"({"id":1,"cmd":"notify_batch_done","args":{"done":1,"failed":0}})"});
  EXPECT_EQ(answer_for(bridge, 1)["err"], "command notify_batch_done not found");
}

TEST_F(WindowTest, WindowKeepsItsMinimumSize) {
  window().ok({{"op", "resize"}, {"width", 200}, {"height", 100}});
  // Any width other than 920 shows that the resize has taken effect; the size it stopped at is
  // then compared with the minimum.
  const json shown = window().ask_until({{"op", "window"}}, [](const json& w) { return w["width"] != 920; });
  EXPECT_EQ(shown["width"], 680);
  EXPECT_EQ(shown["height"], 400);
  // The old size is restored and waited for, since another test expects 920 by 600 and clicks
  // depend on the layout.
  window().ok({{"op", "resize"}, {"width", 920}, {"height", 600}});
  window().ask_until({{"op", "window"}}, [](const json& w) { return w["width"] == 920; });
}


// The environment every window under test gets besides its own session bus.
std::vector<std::string> window_environment(const fs::path& home) {
  // Home and cache are in the test's own folder, which keeps the user's files out of it. Callers
  // add a locale or a config folder when they need one.
  return {"HOME=" + home.string(), "XDG_CACHE_HOME=" + (home / "cache").string(), "NO_AT_BRIDGE=1",
          "MESA_SHADER_CACHE_DISABLE=true"};
}

// Starts a job from the page and waits until it reports progress, so that it is surely running.
bool job_under_way(KlarvoWindow& window, const json& req) {
  // The listener is in place before the job starts, so no early progress is missed. The job itself
  // is not awaited, since it is meant to keep running, and the empty catch takes the rejection
  // that comes if it is stopped.
  return window.eval("const req = " + dump_json(req) + R"(;
    let progress = false;
    await b.listen('klarvo:progress', (p) => { if (p.job_id === req.job_id) progress = true; });
    b.invoke('run_job', { req }).catch(() => {});
    return await until(() => progress);)") == true;
}

// Names starting with ".klarvo-" directly in `dir`, not in folders below it. The tests expect none
// once klarvo has ended in the middle of a job.
std::vector<std::string> hidden_outputs(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with(".klarvo-")) found.push_back(entry.path().string());
  }
  return found;
}

TEST(WindowQuit, QuitsAtOnceWithNoJobRunning) {
  TempDir home;
  KlarvoWindow window({}, window_environment(home.path()));
  ASSERT_TRUE(window.page_ready());
  window.ok({{"op", "menu"}, {"path", {"klarvo", "Avsluta klarvo"}}});
  // With no job there is no question to answer: the process has to end by itself within five
  // seconds.
  const std::optional<int> status = window.wait_exit(std::chrono::seconds(5));
  ASSERT_TRUE(status) << "klarvo did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

TEST(WindowQuit, AsksWhileAJobRunsAndEndsItWhenTold) {
  TempDir dir;
  const fs::path clip = dir / "lång film.mov";
  // A minute of video gives the job enough work to be still running while the question is asked
  // twice.
  ffmpeg({"-f", "lavfi", "-i", "testsrc=size=640x360:rate=25", "-t", "60", "-c:v", "mpeg4", "-q:v", "8",
          clip.string()});
  KlarvoWindow window({}, window_environment(dir.path()));
  ASSERT_TRUE(window.page_ready());
  const json req = {{"job_id", "lång"}, {"path", clip.string()}, {"preset_id", "video_h264_mp4"}};
  ASSERT_TRUE(job_under_way(window, req)) << "the job never reported progress";

  const json question = {
      {"text", "1 jobb körs. Avsluta ändå?"}, {"modal", true}, {"buttons", {"Fortsätt", "Avsluta"}}};
  const auto asked = [&window] {
    return window.ask_until({{"op", "dialog"}}, [](const json& d) { return !d.is_null(); });
  };
  window.ok({{"op", "menu"}, {"path", {"klarvo", "Avsluta klarvo"}}});
  EXPECT_EQ(asked(), question);
  window.ok({{"op", "dialog_button"}, {"label", "Fortsätt"}});
  // After the choice to go on, the question must be gone and the job's process still there.
  EXPECT_EQ(window.ok({{"op", "dialog"}}), nullptr);
  EXPECT_TRUE(process_running_with(dir.path().string())) << "the job was to go on";

  // Closing the window has to ask the same question as the quit item, and this time the answer
  // ends klarvo.
  window.ok({{"op", "menu"}, {"path", {"Fönster", "Stäng"}}});
  EXPECT_EQ(asked(), question);
  window.ok({{"op", "dialog_button"}, {"label", "Avsluta"}});
  const std::optional<int> status = window.wait_exit(std::chrono::seconds(10));
  ASSERT_TRUE(status) << "klarvo did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  // The job's process is looked for by the test's own folder, so other ffmpeg processes on the
  // machine do not count.
  EXPECT_FALSE(process_running_with(dir.path().string())) << "ffmpeg outlived klarvo";
  EXPECT_EQ(hidden_outputs(dir.path()), std::vector<std::string>{});
}


// What the English pictures are saved as, for whoever reviews the language.
fs::path english_artifact(const std::string& name) {
  // The folder is made here on each call, so callers can write to the returned path at once;
  // creating it when it exists does nothing.
  const fs::path dir = fs::path(KLARVO_TEST_ARTIFACT_DIR) / "lang-en";
  fs::create_directories(dir);
  return dir / name;
}

std::vector<std::string> menu_titles(KlarvoWindow& window) {
  std::vector<std::string> titles;
  const json shown = window.ok({{"op", "window"}});
  for (const json& menu : shown["menus"]) titles.push_back(menu["label"]);
  return titles;
}

std::vector<std::string> menu_items(KlarvoWindow& window, std::size_t menu) {
  std::vector<std::string> items;
  const json shown = window.ok({{"op", "window"}});
  for (const json& item : shown["menus"][menu]["items"]) {
    // A separator is a plain string in the answer and is kept as it is, so the lists compared also
    // show where the separators are.
    items.push_back(item.is_object() ? item["label"].get<std::string>() : item.get<std::string>());
  }
  return items;
}

using Labels = std::vector<std::string>;

TEST(WindowLanguage, AnEnglishDesktopGetsEnglishMenusQuestionAndNotice) {
  TempDir dir;
  const fs::path clip = dir / "long clip.mov";
  ffmpeg({"-f", "lavfi", "-i", "testsrc=size=640x360:rate=25", "-t", "60", "-c:v", "mpeg4", "-q:v", "8",
          clip.string()});
  std::vector<std::string> env = window_environment(dir.path());
  // Passed as the test's own entries, these come through although the inherited ones are dropped.
  // The private config folder keeps a language saved by the user from deciding the result.
  env.push_back("LANG=en_US.UTF-8");
  env.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());
  KlarvoWindow window({}, env);
  ASSERT_TRUE(window.page_ready());

  EXPECT_EQ(menu_titles(window), (Labels{"klarvo", "File", "Edit", "Window", "Help"}));
  const std::vector<Labels> items = {
      {"About klarvo", "—", "Språk / Language", "—", "Quit klarvo"},
      {"Open…", "Open Folder…"},
      {"Undo", "Redo", "—", "Cut", "Copy", "Paste", "Select All"},
      {"Minimize", "Maximize", "—", "Close"},
      {"klarvo Help"},
  };
  for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(menu_items(window, i), items[i]) << i;
  EXPECT_EQ(window.eval("return await b.invoke('get_language');"), "en");
  for (const std::string menu : {"klarvo", "File", "Edit"}) {
    window.ok({{"op", "open_menu"}, {"path", {menu}}});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the menu draw before the picture
    window.ok({{"op", "screen_shot"}, {"path", english_artifact("menu-" + menu + ".png").string()}});
  }
  window.ok({{"op", "open_menu"}});

  window.ok({{"op", "menu"}, {"path", {"File", "Open Folder…"}}});
  const json chooser = window.ask_until({{"op", "chooser"}}, [](const json& c) { return !c.is_null(); });
  EXPECT_EQ(chooser["title"], "Open Folder");
  // Cancelled before the test goes on, so that no chooser is open when the job and the quit
  // question follow.
  window.ok({{"op", "chooser_answer"}, {"paths", json::array()}});

  const json req = {{"job_id", "long"}, {"path", clip.string()}, {"preset_id", "video_h264_mp4"}};
  ASSERT_TRUE(job_under_way(window, req)) << "the job never reported progress";
  window.ok({{"op", "menu"}, {"path", {"klarvo", "Quit klarvo"}}});
  EXPECT_EQ(window.ask_until({{"op", "dialog"}}, [](const json& d) { return !d.is_null(); }),
            json({{"text", "1 job is running. Quit anyway?"}, {"modal", true}, {"buttons", {"Continue", "Quit"}}}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  window.ok({{"op", "screen_shot"}, {"path", english_artifact("quit-question.png").string()}});
  // The job has to go on after this, because closing the window further down must bring up the
  // question again.
  window.ok({{"op", "dialog_button"}, {"label", "Continue"}});

  // The notice goes to the desktop's notification service, which the test has none of: its text is
  // what is kept.
  window.ok({{"op", "focus"}, {"elsewhere", true}});
  // Notices are sent only from the background, so the change of focus is waited for before the
  // calls.
  window.ask_until({{"op", "window"}}, [](const json& w) { return w["active"] == false; });
  for (const json& args : {json{{"done", 11}, {"failed", 1}}, json{{"done", 1}, {"failed", 0}}}) {
    window.eval("await b.invoke('notify_batch_done', " + dump_json(args) + ");");
  }
  const json notices = window.ok({{"op", "notifications"}});
  EXPECT_EQ(notices, json({"11 files done · 1 failed", "1 file done"}));
  // The two texts are also saved beside the pictures, one to a line.
  write_file(english_artifact("notification.txt"), notices[0].get<std::string>() + "\n" + notices[1].get<std::string>() + "\n");
  window.ok({{"op", "focus"}, {"elsewhere", false}});

  window.ok({{"op", "menu"}, {"path", {"Window", "Close"}}});
  window.ask_until({{"op", "dialog"}}, [](const json& d) { return !d.is_null(); });
  window.ok({{"op", "dialog_button"}, {"label", "Quit"}});
  const std::optional<int> status = window.wait_exit(std::chrono::seconds(10));
  ASSERT_TRUE(status) << "klarvo did not end";
  EXPECT_EQ(hidden_outputs(dir.path()), std::vector<std::string>{});
  // Ending klarvo in the middle of a job must leave the source file in place.
  EXPECT_TRUE(fs::exists(clip));
}

TEST(WindowLanguage, TheLanguageMenuSwitchesAtOnceAndIsRemembered) {
  TempDir dir;
  // Where klarvo is expected to keep the choice, under the XDG_CONFIG_HOME set below. Both windows
  // get the same environment, so the second one reads what the first wrote.
  const fs::path settings = dir / "config/klarvo/settings.json";
  std::vector<std::string> env = window_environment(dir.path());
  env.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());
  const std::string english_choices = R"([{"label":"System language","active":false},)"
                                      R"({"label":"Svenska","active":false},{"label":"English","active":true}])";
  {
    KlarvoWindow window({}, env);  // no locale at all: Swedish
    ASSERT_TRUE(window.page_ready());
    EXPECT_EQ(menu_titles(window), (Labels{"klarvo", "Arkiv", "Redigera", "Fönster", "Hjälp"}));
    // The listener is added before the menu choice, so the event cannot pass unseen.
    window.eval("window.languages = []; await b.listen('klarvo:language', p => window.languages.push(p));");
    window.ok({{"op", "menu"}, {"path", {"klarvo", "Språk / Language", "English"}}});
    EXPECT_EQ(window.eval("return await until(() => window.languages.length === 1 && window.languages);"),
              json::array({"en"}));
    EXPECT_EQ(menu_titles(window), (Labels{"klarvo", "File", "Edit", "Window", "Help"}));
    EXPECT_EQ(menu_items(window, 0), (Labels{"About klarvo", "—", "Språk / Language", "—", "Quit klarvo"}));
    EXPECT_EQ(window.eval("return await b.invoke('get_language');"), "en");
    // The file has to hold the language and nothing else.
    EXPECT_EQ(nlohmann::json::parse(read_file(settings)), nlohmann::json::parse(R"({"language": "en"})"));
    // Item 2 of the first menu is the language submenu: "About klarvo" is 0 and a separator is 1.
    // Only the chosen language may be marked active.
    EXPECT_EQ(unordered(window.ok({{"op", "window"}})["menus"][0]["items"][2]["items"]),
              nlohmann::json::parse(english_choices));
    window.ok({{"op", "open_menu"}, {"path", {"klarvo", "Språk / Language"}}});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    window.ok({{"op", "screen_shot"}, {"path", english_artifact("language-menu.png").string()}});
    window.ok({{"op", "open_menu"}});
  }
  {
    // The first window was destroyed at the end of its block, so its klarvo has ended before this
    // one starts, and the language can only come from the saved settings.
    KlarvoWindow window({}, env);  // started again: the choice holds
    ASSERT_TRUE(window.page_ready());
    EXPECT_EQ(menu_titles(window), (Labels{"klarvo", "File", "Edit", "Window", "Help"}));
    EXPECT_EQ(unordered(window.ok({{"op", "window"}})["menus"][0]["items"][2]["items"]),
              nlohmann::json::parse(english_choices));
    EXPECT_EQ(window.eval("return await b.invoke('get_language');"), "en");
    window.eval("window.languages = []; await b.listen('klarvo:language', p => window.languages.push(p));");
    // Going back to the system's language with no locale set gives Swedish again, which is what
    // the event has to say.
    window.ok({{"op", "menu"}, {"path", {"klarvo", "Språk / Language", "System language"}}});
    EXPECT_EQ(window.eval("return await until(() => window.languages.length === 1 && window.languages);"),
              json::array({"sv"}));
    EXPECT_EQ(menu_titles(window), (Labels{"klarvo", "Arkiv", "Redigera", "Fönster", "Hjälp"}));
    // The choice is removed from the settings rather than saved as a value of its own, leaving an
    // empty object.
    EXPECT_EQ(nlohmann::json::parse(read_file(settings)), nlohmann::json::object());
  }
}

}  // namespace
}  // namespace klarvo::testing
