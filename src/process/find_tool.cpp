/*
 * Finds external programs and remembers where they were. tool_command tries the remembered path
 * first and falls back to find_tool, which searches the folders, then asks `which`, and records
 * the outcome either way. The memory is shared by the whole process behind a mutex that is not
 * held during a search, so two threads may look for the same tool at once; the later result stays.
 */
#include "process/find_tool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "base/utf8.h"
#include "process/process.h"

namespace klarvo {
namespace {

// Where each tool was last found, for one set of folders and one search path: a job then starts its
// tools without asking `which` each time.
class FoundTools {
 public:
  std::optional<std::string> recall(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto it = found_.find(key);
    if (it == found_.end()) return std::nullopt;
    return it->second;
  }
  // No path erases the entry, so a tool that has vanished is not recalled.
  void remember(const std::string& key, std::optional<std::string> path) {
    std::lock_guard lock(mutex_);
    if (path) found_[key] = *path;
    else found_.erase(key);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> found_;
};

FoundTools& found_tools() {
  static FoundTools tools;
  return tools;
}

// NUL separates the parts because no path can contain one: folders "/a" and "/b" never give the
// same key as a single "/a/b". A changed PATH makes a new key, and so a new search.
std::string lookup_key(std::string_view name, const Platform& platform) {
  std::string key(name);
  key += '\0' + platform.which_program;
  for (const std::string& folder : platform.tool_folders) key += '\0' + folder;
  const char* path = std::getenv("PATH");
  key += '\0' + std::string(path != nullptr ? path : "");
  return key;
}

// The regular-file test matters because a folder can pass X_OK too.
bool still_runnable(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> find_tool(std::string_view name, const Platform& platform) {
  std::optional<std::string> found;
  for (const std::string& folder : platform.tool_folders) {
    std::string candidate = folder + "/" + std::string(name);
    struct stat info;
    if (stat(candidate.c_str(), &info) == 0) {
      found = std::move(candidate);
      break;
    }
  }
  if (!found) {
    auto which = run_capture({platform.which_program, std::string(name)});
    if (which && which.value().status.success()) {
      // `which` ends its answer with a newline, which must not become part of the path.
      std::string answer(trim_ascii(decode_utf8_lossy(which.value().out)));
      if (!answer.empty()) found = std::move(answer);
    }
  }
  // Every fresh look (the environment check's among them) replaces what was remembered.
  found_tools().remember(lookup_key(name, platform), found);
  return found;
}

std::string tool_command(std::string_view name, const Platform& platform) {
  const std::optional<std::string> remembered = found_tools().recall(lookup_key(name, platform));
  if (remembered && still_runnable(*remembered)) return *remembered;
  return find_tool(name, platform).value_or(std::string(name));
}

}  // namespace klarvo
