/*
 * Fans messages out to the connected pages. deliver() serialises a message once and appends the
 * text to the queue of every open stream, while next() waits on one stream's queue and drains it.
 * A single mutex guards the list, the queues and the shutdown flag, and a single condition
 * variable wakes every waiter to recheck its own queue.
 */
#include "bridge/event_hub.h"

#include "app/request_envelope.h"

namespace klarvo {

std::shared_ptr<EventHub::Stream> EventHub::open() {
  auto stream = std::make_shared<Stream>();
  std::lock_guard lock(mutex_);
  streams_.push_back(stream);
  return stream;
}

void EventHub::close(const std::shared_ptr<Stream>& stream) {
  std::lock_guard lock(mutex_);
  streams_.remove(stream);
}

std::optional<std::string> EventHub::next(Stream& stream, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, wait, [&] { return shut_down_ || !stream.pending.empty(); });
  // Shutdown comes before pending messages: whatever is still queued then is not returned.
  if (shut_down_) return std::nullopt;
  std::string text;
  for (const std::string& message : stream.pending) text += "data: " + message + "\n\n";
  stream.pending.clear();
  return text;
}

void EventHub::emit(std::string_view event, const json& payload) { deliver(event_message(event, payload)); }

std::size_t EventHub::deliver(const json& message) {
  const std::string text = dump_json(message);
  std::size_t reached = 0;
  {
    std::lock_guard lock(mutex_);
    for (const auto& stream : streams_) {
      stream->pending.push_back(text);
      ++reached;
    }
  }
  changed_.notify_all();
  return reached;
}

void EventHub::shut_down() {
  {
    std::lock_guard lock(mutex_);
    shut_down_ = true;
  }
  changed_.notify_all();
}

}  // namespace klarvo
