#include "support/test_support.h"

#include "process/process.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace klarvo::testing {

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "klarvo-test-XXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and the real
  // path is known only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ignored);
}

fs::path bin_dir() { return KLARVO_TEST_BIN_DIR; }
fs::path fixtures_dir() { return KLARVO_FIXTURES_DIR; }
fs::path fixture(const std::string& relative) { return fixtures_dir() / relative; }

// Closes each route to ffprobe set here: the tool folder holds only an ffmpeg link, the lookup
// program does not exist, and PATH names that same folder.
Platform platform_without_ffprobe(const fs::path& tools, EnvGuard& env) {
  fs::create_directories(tools);
  fs::create_symlink("/usr/bin/ffmpeg", tools / "ffmpeg");
  Platform platform = default_platform();
  platform.tool_folders = {tools.string()};
  platform.which_program = (tools / "no-which").string();
  env.set("PATH", tools.string());  // nor does the bare name "ffprobe" find one
  return platform;
}

void make_logging_tools(const fs::path& folder, const fs::path& log) {
  fs::create_directories(folder);
  for (const std::string tool : {"ffmpeg", "ffprobe"}) {
    // exec replaces the shell with the real tool, so the caller gets the tool's own output and
    // exit status, and "$@" keeps arguments with spaces whole.
    make_executable_script(folder / tool, "echo " + tool + " >> '" + log.string() + "'\nexec /usr/bin/" + tool + " \"$@\"\n");
  }
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void make_executable_script(const fs::path& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

void ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"ffmpeg", "-y", "-v", "error"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto run = run_capture(argv);
  // A fatal assertion leaves only this helper; the calling test runs on with the failure recorded.
  ASSERT_TRUE(run && run.value().status.success()) << (run ? run.value().err : run.error().text);
}

// Encoded on the first call and then shared by later callers in this process, so tests must not
// change it. The folder goes when the program ends.
const fs::path& big_picture() {
  static TempDir dir;
  static const fs::path picture = [] {
    const fs::path made = dir / "big.jpg";
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=6000x6000", "-frames:v", "1", "-q:v", "3", made.string()});
    return made;
  }();
  return picture;
}

namespace {

// The test's environment with `env` entries ("NAME=value") added or replacing.
std::vector<std::string> environment_with(const std::vector<std::string>& env) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    // Whole names are compared, so an extra PATH=/x replaces PATH but leaves PATHEXT alone.
    for (const std::string& extra : env) replaced |= extra.substr(0, extra.find('=')) == name;
    if (!replaced) environment.push_back(entry);
  }
  environment.insert(environment.end(), env.begin(), env.end());
  return environment;
}

}  // namespace

// Files instead of pipes mean that neither side can block on a full buffer, however much is
// written. The wait has no time limit, so the bridge must end by itself at end of input.
std::vector<json> run_bridge(const std::vector<std::string>& requests, const std::vector<std::string>& env,
                             const std::vector<std::string>& args) {
  TempDir dir;
  std::string input;
  for (const std::string& r : requests) input += r + "\n";
  write_file(dir / "in.jsonl", input);

  std::vector<std::string> environment = environment_with(env);

  const pid_t pid = fork();
  if (pid == 0) {
    freopen((dir / "in.jsonl").c_str(), "r", stdin);
    freopen((dir / "out.jsonl").c_str(), "w", stdout);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = (bin_dir() / "klarvo-bridge").string();
    std::vector<std::string> words = args;
    std::vector<char*> argv{program.data()};
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    // Reached only if execve fails. exit() would run the static destructors copied from the test
    // process, among them the one that deletes the shared picture's folder.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "klarvo-bridge did not exit 0";

  std::vector<json> lines;
  std::istringstream out(read_file(dir / "out.jsonl"));
  for (std::string line; std::getline(out, line);) {
    lines.push_back(json::parse(line));
  }
  return lines;
}

std::size_t peak_resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The line looks like "VmHWM:   1234 kB"; stoul skips the leading blanks and stops at the
    // unit. A process that has already ended has no such line and gives 0.
    if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6));
  }
  return 0;
}

json answer_for(const std::vector<json>& lines, const json& id) {
  for (const json& line : lines) {
    if (line.contains("id") && line["id"] == id) return line;
  }
  return nullptr;
}

BridgeSession::BridgeSession(const std::vector<std::string>& env) {
  std::vector<std::string> environment = environment_with(env);
  int to_bridge[2];
  int from_bridge[2];
  // Close-on-exec drops the child's spare pipe ends, while the dup2 copies stay open. Otherwise
  // the bridge would hold a write end of its own input and never see it end.
  if (pipe2(to_bridge, O_CLOEXEC) != 0 || pipe2(from_bridge, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const std::string program = (bin_dir() / "klarvo-bridge").string();
  pid_ = fork();
  if (pid_ == 0) {
    dup2(to_bridge[0], STDIN_FILENO);
    dup2(from_bridge[1], STDOUT_FILENO);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    execve(program.c_str(), argv, envp.data());
    _exit(127);
  }
  close(to_bridge[0]);
  // While the parent held this write end, reading could never report that the bridge had closed
  // its output.
  close(from_bridge[1]);
  in_fd_ = to_bridge[1];
  out_fd_ = from_bridge[0];
}

BridgeSession::~BridgeSession() {
  close_input();
  if (out_fd_ >= 0) close(out_fd_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void BridgeSession::send(const std::string& request) {
  const std::string line = request + "\n";
  ASSERT_EQ(write(in_fd_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
}

void BridgeSession::close_input() {
  if (in_fd_ >= 0) close(in_fd_);
  in_fd_ = -1;
}

// Lines already buffered are examined before any waiting, and those after a match stay in pending_
// for the next call. Lines passed over are kept in lines_ but not offered again. Null means that
// time ran out, the output ended or reading failed.
json BridgeSession::read_until(const std::function<bool(const json&)>& wanted, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    for (std::size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
      lines_.push_back(json::parse(pending_.substr(0, end)));
      pending_.erase(0, end + 1);
      if (wanted(lines_.back())) return lines_.back();
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return nullptr;
    pollfd fd = {out_fd_, POLLIN, 0};
    // A timeout and an interrupted poll both go round again, where the deadline check decides.
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[8192];
    const ssize_t got = read(out_fd_, buffer, sizeof buffer);
    if (got <= 0) return nullptr;
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

// Returns the raw wait status, so exit code 3 arrives as 768 and needs WEXITSTATUS. Empty means
// still running at the limit, or already reaped by an earlier call.
std::optional<int> BridgeSession::wait_exit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (pid_ > 0) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return status;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

bool process_running_with(const std::string& text) {
  // pgrep reads the text as a regular expression over whole command lines; "--" allows it to begin
  // with a dash.
  auto run = run_capture({"pgrep", "-f", "--", text});
  return run && run.value().status.code == 0;
}

json without_text(json result) {
  EXPECT_TRUE(result.is_object() && result.contains("text")) << result;
  if (!result.is_object() || !result.contains("text")) return result;
  const Result<Text> text = read_value<Text>(JsonView(result["text"]));
  EXPECT_TRUE(text.ok()) << result;
  if (text) {
    // The structured text must render in Swedish to exactly the plain message, so callers can then
    // compare the remaining fields alone.
    EXPECT_EQ(render(Language::kSwedish, text.value()), result.value("message", "")) << result;
  }
  result.erase("text");
  return result;
}

// Root ignores file modes through these capabilities, so they are cleared in a forked child,
// leaving the test process as it was. The result returns through a pipe; a failure gives "", just
// as empty work does.
std::string as_ordinary_reader(const std::function<std::string()>& work) {
  int ends[2];
  if (pipe(ends) != 0) return "";
  const pid_t pid = fork();
  if (pid == 0) {
    close(ends[0]);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2]{};
    if (syscall(SYS_capget, &header, caps) != 0) _exit(1);
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
      caps[cap / 32].effective &= ~(1u << (cap % 32));
    }
    if (syscall(SYS_capset, &header, caps) != 0) _exit(1);
    const std::string answer = work();
    const bool written = write(ends[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
    _exit(written ? 0 : 1);
  }
  close(ends[1]);
  std::string answer;
  char buffer[4096];
  // Reading to the end before waitpid matters: a child with an answer larger than the pipe's
  // buffer would otherwise block in write and never exit.
  for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(got));
  close(ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? answer : "";
}

}  // namespace klarvo::testing
