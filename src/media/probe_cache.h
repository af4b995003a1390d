#pragma once
// The answers of probes of files that have not changed since. A dropped file is probed for its card
// and again when its job starts; that second run would cost a whole program start (ffprobe spends
// longer loading its libraries than reading a header) and tell nothing new.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/system_calls.h"

namespace klarvo {

template <class Answer>
class ProbeCache {
 public:
  // A file changed less than `settle` before its probe is not kept: a second change within the same
  // tick of the file system's clock would leave its stamp as it was. Linux file systems keep times to
  // a tick of a few milliseconds; one that keeps whole seconds (FAT keeps two) shows it in its times.
  explicit ProbeCache(std::size_t capacity = 1024, std::chrono::nanoseconds settle = std::chrono::milliseconds(100))
      : capacity_(capacity), settle_(settle) {}

  // The answer `tool` gave for the file at `path` while the file is as it was then; otherwise
  // `probe()`'s, kept when `worth_keeping(answer)` and the file did not change while the probe ran.
  template <class Probe, class WorthKeeping>
  Answer get(const std::string& tool, const std::string& path, Probe probe, WorthKeeping worth_keeping) {
    const std::string key = tool + '\0' + path;
    const std::optional<FileStamp> before = file_stamp(path);
    if (before) {
      if (std::optional<Answer> kept = find(key, *before)) return std::move(*kept);
    }
    const std::chrono::system_clock::time_point started = std::chrono::system_clock::now();
    Answer answer = probe();
    if (before && worth_keeping(answer) && settled(*before, started) && file_stamp(path) == before) {
      keep(key, *before, answer);
    }
    return answer;
  }

 private:
  struct Entry {
    FileStamp stamp;
    Answer answer;
    typename std::list<std::string>::iterator age;
  };

  bool settled(const FileStamp& stamp, std::chrono::system_clock::time_point probed) const {
    constexpr std::int64_t kSecond = 1'000'000'000;
    const bool whole_seconds = stamp.changed_ns % kSecond == 0 && stamp.modified_ns % kSecond == 0;
    const std::chrono::nanoseconds margin = whole_seconds ? std::max<std::chrono::nanoseconds>(settle_, std::chrono::seconds(2)) : settle_;
    const auto probed_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(probed.time_since_epoch());
    return stamp.changed_ns < (probed_ns - margin).count();
  }

  std::optional<Answer> find(const std::string& key, const FileStamp& stamp) {
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find(key);
    if (found == entries_.end() || !(found->second.stamp == stamp)) return std::nullopt;
    ages_.splice(ages_.begin(), ages_, found->second.age);
    return found->second.answer;
  }

  void keep(const std::string& key, const FileStamp& stamp, const Answer& answer) {
    const std::lock_guard lock(mutex_);
    if (const auto found = entries_.find(key); found != entries_.end()) {
      ages_.erase(found->second.age);
      entries_.erase(found);
    }
    if (capacity_ == 0) return;
    if (entries_.size() >= capacity_) {
      entries_.erase(ages_.back());
      ages_.pop_back();
    }
    ages_.push_front(key);
    entries_.emplace(key, Entry{stamp, answer, ages_.begin()});
  }

  const std::size_t capacity_;
  const std::chrono::nanoseconds settle_;
  std::mutex mutex_;
  std::list<std::string> ages_;  // the most recently used first
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace klarvo
