#include "support/test_support.h"

#include "runner/process.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace klarvo::testing {

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "klarvo-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

fs::path bin_dir() { return KLARVO_TEST_BIN_DIR; }
fs::path fixtures_dir() { return KLARVO_FIXTURES_DIR; }
fs::path fixture(const std::string& relative) { return fixtures_dir() / relative; }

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
  ASSERT_TRUE(run && run.value().status.success()) << (run ? run.value().err : run.error().text);
}

std::vector<json> run_bridge(const std::vector<std::string>& requests, const std::vector<std::string>& env) {
  TempDir dir;
  std::string input;
  for (const std::string& r : requests) input += r + "\n";
  write_file(dir / "in.jsonl", input);

  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& extra : env) replaced |= extra.substr(0, extra.find('=')) == name;
    if (!replaced) environment.push_back(entry);
  }
  environment.insert(environment.end(), env.begin(), env.end());

  const pid_t pid = fork();
  if (pid == 0) {
    freopen((dir / "in.jsonl").c_str(), "r", stdin);
    freopen((dir / "out.jsonl").c_str(), "w", stdout);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string program = (bin_dir() / "klarvo-bridge").string();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    execve(program.c_str(), argv, envp.data());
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

json answer_for(const std::vector<json>& lines, const json& id) {
  for (const json& line : lines) {
    if (line.contains("id") && line["id"] == id) return line;
  }
  return nullptr;
}

}  // namespace klarvo::testing
