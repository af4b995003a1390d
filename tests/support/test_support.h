#pragma once
// What the tests share: temporary folders, files, the built programs, and a klarvo-bridge session.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json_input.h"
#include "platform/platform.h"
#include "support/env_guard.h"

namespace klarvo::testing {

namespace fs = std::filesystem;

// A fresh folder, removed with everything in it when the object ends.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

fs::path bin_dir();       // the build's bin folder
fs::path fixtures_dir();  // the shared real-media fixtures
fs::path fixture(const std::string& relative);

void write_file(const fs::path& path, const std::string& bytes);
std::string read_file(const fs::path& path);
void make_executable_script(const fs::path& path, const std::string& body);  // "#!/bin/sh\n" + body

// Makes `folder`/ffmpeg and `folder`/ffprobe, which add a line to `log` each time they start and then
// run the real tool: with PATH=`folder`, klarvo's programs start them, and the log tells whether any
// tool was started at all.
void make_logging_tools(const fs::path& folder, const fs::path& log);

// A platform under which ffmpeg is found and ffprobe is not: `tools` (made here) holds a link to
// ffmpeg alone, and `env` points PATH at it for as long as it lives.
Platform platform_without_ffprobe(const fs::path& tools, EnvGuard& env);

// Runs ffmpeg with "-y -v error" and the given arguments, failing the test when it does not succeed.
void ffmpeg(const std::vector<std::string>& args);

// A 36-megapixel JPEG, made once per test program: converting it to PNG writes for long enough to
// be stopped half-way through.
const fs::path& big_picture();

// Runs klarvo-bridge with the given request lines as its whole input and returns every line it
// wrote, parsed. `env` entries ("NAME=value") are added to, or replace, the test's environment;
// `args` follow the program's name.
std::vector<json> run_bridge(const std::vector<std::string>& requests, const std::vector<std::string>& env = {},
                             const std::vector<std::string>& args = {});

// The answer line for request `id` (an "ok" or "err" line), or null JSON when there is none.
json answer_for(const std::vector<json>& lines, const json& id);

// A JobResult's JSON without its `text`, once the test has checked that the text is there and says,
// in Swedish, what `message` says: what is left compares with the answer as earlier versions gave it.
json without_text(json result);

// A klarvo-bridge that keeps running while the test talks to it line by line.
class BridgeSession {
 public:
  explicit BridgeSession(const std::vector<std::string>& env = {});
  ~BridgeSession();  // kills and reaps the bridge when the test did not
  BridgeSession(const BridgeSession&) = delete;
  BridgeSession& operator=(const BridgeSession&) = delete;

  pid_t pid() const { return pid_; }
  void send(const std::string& request);
  void close_input();
  // Reads lines until one satisfies `wanted` (returned) or `limit` passes (null JSON).
  json read_until(const std::function<bool(const json&)>& wanted, std::chrono::milliseconds limit);
  // Every line read so far.
  const std::vector<json>& lines() const { return lines_; }
  // Waits up to `limit` for the bridge to end; its exit status as waitpid gives it, or nothing.
  std::optional<int> wait_exit(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  std::string pending_;
  std::vector<json> lines_;
};

// What `work` answers when run in a child process that reads files as an ordinary user does: a test
// run as root has its power to read past permissions dropped there, so a file made unreadable is.
std::string as_ordinary_reader(const std::function<std::string()>& work);

// The peak resident memory of a running process, in KiB (VmHWM in /proc); 0 when it cannot be read.
std::size_t peak_resident_kib(pid_t pid);

// Whether any process's command line contains `text` (pgrep -f).
bool process_running_with(const std::string& text);

}  // namespace klarvo::testing
