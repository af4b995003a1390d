/*
 * Feeds one request to the HTTP library from a buffer that starts with the head and may already
 * hold body bytes. Reads stop at the head's end until begin_body sets the body's budget and
 * deadline; after that they drain the buffer and turn to the socket only when it is empty. A
 * failed read or write sets failed_, which rules out reuse of the connection.
 */
#include "bridge/request_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "bridge/http_limits.h"

namespace klarvo {
namespace {

using Clock = std::chrono::steady_clock;

// Whether `fd` became ready for `events` before `deadline`.
bool wait_until(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    // Recomputed each round, so an interrupted poll does not extend the deadline. Rounding up
    // turns 0.4 ms left into 1 rather than 0, which would end the wait early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd polled{fd, events, 0};
    const int ready = poll(&polled, 1, static_cast<int>(left));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

void describe_address(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  // Any other address family leaves `ip` empty and `port` as it was.
  ip = text;
}

}  // namespace

RequestStream::RequestStream(ArrivedHead head, std::chrono::milliseconds write_stall, bool single_use)
    : fd_(head.fd),
      buffered_(std::move(head.bytes)),
      head_left_(head.head_size),
      write_stall_(write_stall),
      single_use_(single_use) {}

void RequestStream::begin_body(const BodyAllowance& allowance) {
  in_body_ = true;
  body_left_ = allowance.max_bytes;
  declared_length_ = allowance.declared_length;
  body_deadline_ = Clock::now() + http_limits::kBodyTime;
}

bool RequestStream::reusable() const {
  // An unknown length never equals a count, so it rules out reuse. With 10 bytes declared and 7
  // taken, the 3 left over would be read as the start of the next request.
  return !single_use_ && in_body_ && !failed_ && declared_length_ == body_taken_;
}

bool RequestStream::is_readable() const {
  if (!in_body_) return head_left_ > 0;
  return taken_ < buffered_.size() || (body_left_ > 0 && wait_until(fd_, POLLIN, body_deadline_));
}

bool RequestStream::is_writable() const {
  return wait_until(fd_, POLLOUT, Clock::now() + write_stall_);
}

ssize_t RequestStream::read(char* ptr, size_t size) {
  if (!in_body_) return read_head(ptr, size);
  // Asking for more once the allowance is spent is a failure, not an end of input, so a body cut
  // at the limit cannot pass for a whole one.
  if (body_left_ == 0) {
    failed_ = true;
    return -1;
  }
  if (taken_ == buffered_.size() && !refill()) return failed_ ? -1 : 0;
  // With room for 4096, 300 bytes buffered and 100 still allowed, 100 are handed out and the other
  // 200 stay buffered.
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>({size, buffered_.size() - taken_, body_left_}));
  std::memcpy(ptr, buffered_.data() + taken_, n);
  taken_ += n;
  body_left_ -= n;
  body_taken_ += n;
  return static_cast<ssize_t>(n);
}

// The library reads a head byte by byte and stops at its blank line, which the head reader has
// already seen; it never needs to wait for the socket here.
ssize_t RequestStream::read_head(char* ptr, size_t size) {
  const std::size_t n = std::min(size, head_left_);
  std::memcpy(ptr, buffered_.data() + taken_, n);
  taken_ += n;
  head_left_ -= n;
  return static_cast<ssize_t>(n);
}

// False at the end of the input, or with failed_ set when the body ran out of time or broke.
bool RequestStream::refill() {
  buffered_.clear();
  taken_ = 0;
  char chunk[16 * 1024];
  for (;;) {
    const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n > 0) {
      buffered_.assign(chunk, static_cast<std::size_t>(n));
      return true;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    // The deadline is the one begin_body set for the whole body, so a trickle of bytes does not
    // renew it.
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_until(fd_, POLLIN, body_deadline_)) continue;
    failed_ = true;
    return false;
  }
}

ssize_t RequestStream::write(const char* ptr, size_t size) {
  // send may take only a part, so the loop goes on from `written`. Each wait gets a fresh
  // write_stall_: the limit is on one stall, not on the whole answer.
  for (std::size_t written = 0; written < size;) {
    const ssize_t n = send(fd_, ptr + written, size - written, MSG_NOSIGNAL);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && is_writable()) {
      continue;
    } else {
      failed_ = true;
      return -1;
    }
  }
  return static_cast<ssize_t>(size);
}

void RequestStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) describe_address(address, ip, port);
}

void RequestStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) describe_address(address, ip, port);
}

}  // namespace klarvo
