#pragma once
// The HTTP library's server with connections handled in two stages, so that no client can hold
// what others need: a connection waits for its request head in the head reader, holding no
// thread; only a complete head gets a thread, which reads the body within its limits, answers, and
// gives the connection back to wait for the next head. Which threads, the head decides (see
// request_lane.h): a call with the token gets one of the request threads, anything else one of the
// few open-lane threads, which answer once and close.
#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "bridge/head_reader.h"
#include "bridge/request_lane.h"

namespace klarvo {

// Whether the client of the request this thread is answering has closed its side of the
// connection: a page that went away while its event stream waited for the next event.
bool answering_client_has_gone();

class BoundedServer : public httplib::Server {
 public:
  // `lane_of` sees each whole head; everything goes to the request threads when it is not set.
  using LaneRule = std::function<RequestLane(std::string_view head)>;
  BoundedServer();
  void set_lane_rule(LaneRule lane_of) { lane_of_ = std::move(lane_of); }

  // Binds 127.0.0.1:`port` (0 picks a free one); the port bound, or nothing.
  std::optional<int> bind_loopback(int port);
  // Serves until stop(); then closes every connection and waits for the answers under way.
  bool serve();

 private:
  // The library calls this for each accepted connection on the thread that accepts them.
  bool process_and_close_socket(socket_t sock) override;
  void hand_on(ArrivedHead head);
  void answer(ArrivedHead head, RequestLane lane);

  LaneRule lane_of_;
  HeadReader heads_;
  std::unique_ptr<httplib::ThreadPool> request_threads_;
  std::unique_ptr<httplib::ThreadPool> open_threads_;
  std::atomic<std::size_t> open_queued_ = 0;
  std::atomic<bool> stopping_ = false;
};

}  // namespace klarvo
