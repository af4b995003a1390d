#pragma once
// What the tests share: temporary folders, files, the built programs, and a klarvo-bridge session.
#include <filesystem>
#include <string>
#include <vector>

#include "base/json_input.h"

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

// Runs ffmpeg with "-y -v error" and the given arguments, failing the test when it does not succeed.
void ffmpeg(const std::vector<std::string>& args);

// Runs klarvo-bridge with the given request lines as its whole input and returns every line it
// wrote, parsed. `env` entries ("NAME=value") are added to, or replace, the test's environment.
std::vector<json> run_bridge(const std::vector<std::string>& requests, const std::vector<std::string>& env = {});

// The answer line for request `id` (an "ok" or "err" line), or null JSON when there is none.
json answer_for(const std::vector<json>& lines, const json& id);

}  // namespace klarvo::testing
