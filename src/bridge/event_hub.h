#pragma once
// Browser mode's side of the events: every page connected to the event stream gets every
// application event and every drop, in the order they were sent.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/app_handle.h"

namespace klarvo {

class EventHub : public AppHandle {
 public:
  struct Stream {
    std::deque<std::string> pending;  // JSON texts not yet sent
  };

  std::shared_ptr<Stream> open();
  void close(const std::shared_ptr<Stream>& stream);

  // The next messages of `stream` as server-sent-event text; "" when `wait` ran out first (time
  // for a keep-alive); nothing once the hub has shut down.
  std::optional<std::string> next(Stream& stream, std::chrono::milliseconds wait);

  void emit(std::string_view event, const json& payload) override;
  // Sends one message to every open stream; answers how many there were.
  std::size_t deliver(const json& message);

  void shut_down();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::list<std::shared_ptr<Stream>> streams_;
  bool shut_down_ = false;
};

}  // namespace klarvo
