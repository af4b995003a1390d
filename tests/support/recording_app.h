#pragma once
// An application handle that keeps every event it is given, for tests that run jobs directly.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/app_handle.h"

namespace klarvo::testing {

class RecordingApp : public AppHandle {
 public:
  void emit(std::string_view event, const json& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), payload);
  }
  std::vector<std::pair<std::string, json>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, json>> events_;
};

}  // namespace klarvo::testing
