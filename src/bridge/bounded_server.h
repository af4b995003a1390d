#pragma once
// The HTTP library's server with connections handled in two stages, so that no client can hold
// what others need: a connection waits for its request head in the head reader, holding no
// thread; only a complete head gets one of the request threads, which reads the body within its
// limits, answers, and gives the connection back to wait for the next head.
#include <httplib.h>

#include <memory>
#include <optional>

#include "bridge/head_reader.h"

namespace klarvo {

// Whether the client of the request this thread is answering has closed its side of the
// connection: a page that went away while its event stream waited for the next event.
bool answering_client_has_gone();

class BoundedServer : public httplib::Server {
 public:
  BoundedServer();

  // Binds 127.0.0.1:`port` (0 picks a free one); the port bound, or nothing.
  std::optional<int> bind_loopback(int port);
  // Serves until stop(); then closes every connection and waits for the answers under way.
  bool serve();

 private:
  // The library calls this for each accepted connection on the thread that accepts them.
  bool process_and_close_socket(socket_t sock) override;
  void answer(ArrivedHead head);

  HeadReader heads_;
  std::unique_ptr<httplib::ThreadPool> request_threads_;
};

}  // namespace klarvo
