#pragma once
// The command line's way into klarvo: the same command table the page and klarvo-bridge call, with
// the application's events handed to whoever listens here.
#include <functional>
#include <mutex>
#include <string_view>

#include "app/dispatcher.h"
#include "base/app_handle.h"
#include "base/worker_pool.h"

namespace klarvo::cli {

using EventListener = std::function<void(std::string_view event, const json& payload)>;

class Engine : private AppHandle {
 public:
  Engine() : dispatcher_(*this, workers_) {}

  // Calls a command and waits for its answer; an unknown command is a rejection.
  Answer call(std::string_view command, const json& args = json::object());
  // Calls a command; `respond` runs once, on whichever thread answers.
  void start(std::string_view command, const json& args, Respond respond);

  void listen(EventListener listener);
  void wait_idle() { workers_.wait_idle(); }

 private:
  void emit(std::string_view event, const json& payload) override;

  std::mutex listener_mutex_;
  EventListener listener_;
  WorkerPool workers_;
  Dispatcher dispatcher_;
};

}  // namespace klarvo::cli
