#include "bridge/bounded_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include "base/ascii.h"
#include "base/numbers.h"
#include "bridge/http_limits.h"
#include "bridge/request_stream.h"

namespace klarvo {
namespace {

using namespace http_limits;

// Handing a connection to the head reader takes no time, so the accepting thread does it itself.
class RunAtOnce final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> task) override { task(); }
  void shutdown() override {}
};

BodyAllowance body_allowance(const httplib::Request& req) {
  if (ascii_lower(req.get_header_value("Transfer-Encoding")).find("chunked") != std::string::npos) {
    return {.max_bytes = kMaxBodyBytes + kChunkFramingBytes, .declared_length = std::nullopt};
  }
  if (!req.has_header("Content-Length")) return {.max_bytes = kMaxBodyBytes, .declared_length = 0};
  const std::optional<std::uint64_t> length = parse_unsigned(req.get_header_value("Content-Length"));
  // Too long: the library answers 413 for it without a byte of it being read.
  if (!length || *length > kMaxBodyBytes) return {.max_bytes = 0, .declared_length = std::nullopt};
  return {.max_bytes = *length, .declared_length = length};
}

// The request the calling thread is answering, for the library's hook that sees only the answer.
thread_local const RequestStream* answering = nullptr;

}  // namespace

bool answering_client_has_gone() {
  if (answering == nullptr) return false;
  pollfd polled{answering->fd(), POLLRDHUP, 0};
  return ::poll(&polled, 1, 0) > 0 && (polled.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

BoundedServer::BoundedServer() : heads_([this](ArrivedHead head) { hand_on(std::move(head)); }) {
  new_task_queue = [] { return new RunAtOnce; };
  set_payload_max_length(kMaxBodyBytes);
  // A client told to keep the connection would send its next request into one about to close
  // (a refused request's body was never read, say).
  set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    if (answering == nullptr || answering->reusable()) return;
    res.headers.erase("Keep-Alive");
    res.set_header("Connection", "close");
  });
}

std::optional<int> BoundedServer::bind_loopback(int port) {
  const int bound = port == 0 ? bind_to_any_port("127.0.0.1") : (bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) return std::nullopt;
  // The library listens with a short backlog of its own; listening again only changes it.
  if (::listen(svr_sock_, kListenBacklog) != 0) return std::nullopt;
  return bound;
}

bool BoundedServer::serve() {
  request_threads_ = std::make_unique<httplib::ThreadPool>(kRequestThreads);
  open_threads_ = std::make_unique<httplib::ThreadPool>(kOpenThreads);
  const bool started = heads_.start();
  const bool served = started && listen_after_bind();
  // The head reader hands work to the threads, and they give connections back to it: it stops
  // first, then closes what they give back. Open-lane heads still queued are closed unanswered.
  stopping_ = true;
  heads_.stop();
  request_threads_->shutdown();
  open_threads_->shutdown();
  return served;
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
  // The library accepts without close-on-exec; the programs klarvo runs must not inherit clients.
  fcntl(sock, F_SETFD, FD_CLOEXEC);
  heads_.add({sock, {}});
  return true;
}

// Called on the head reader's thread: never blocks.
void BoundedServer::hand_on(ArrivedHead head) {
  const RequestLane lane = lane_of_ ? lane_of_(std::string_view(head.bytes).substr(0, head.head_size))
                                    : RequestLane::kCommands;
  auto shared = std::make_shared<ArrivedHead>(std::move(head));
  if (lane == RequestLane::kCommands) {
    request_threads_->enqueue([this, shared] { answer(std::move(*shared), RequestLane::kCommands); });
    return;
  }
  if (open_queued_ >= kMaxOpenQueue) {
    answer_and_close(shared->fd, "503 Service Unavailable");
    return;
  }
  ++open_queued_;
  open_threads_->enqueue([this, shared] {
    if (stopping_) {
      close_connection(shared->fd);
    } else {
      answer(std::move(*shared), RequestLane::kOpen);
    }
    --open_queued_;
  });
}

void BoundedServer::answer(ArrivedHead head, RequestLane lane) {
  const bool open = lane == RequestLane::kOpen;
  RequestStream stream(std::move(head), open ? kOpenWriteStallTime : kWriteStallTime, open);
  answering = &stream;
  bool client_closes = false;
  const bool answered = process_request(stream, false, client_closes, [&stream](httplib::Request& req) {
    // Every answer stays on this machine: the library's brotli at its highest quality would cost
    // each call milliseconds of work and fresh memory to save bytes that never cross a network.
    req.headers.erase("Accept-Encoding");
    stream.begin_body(body_allowance(req));
  });
  answering = nullptr;
  if (answered && !client_closes && stream.reusable()) {
    heads_.add(stream.release());
  } else {
    close_connection(stream.fd());
  }
}

}  // namespace klarvo
