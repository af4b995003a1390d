#pragma once
// The stream the HTTP library reads one request from and writes its answer to. The head is
// already in memory (the head reader took it in); the body comes from the socket, but no more of
// it than allowed and no later than allowed, so that no request can hold its thread or grow its
// memory at the client's pace.
#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "bridge/head_reader.h"
#include "bridge/http_connection.h"

namespace klarvo {

struct BodyAllowance {
  std::uint64_t max_bytes = 0;                    // what the body may take from the socket
  std::optional<std::uint64_t> declared_length;   // what it says it takes, when that is known
};

class RequestStream final : public httplib::Stream {
 public:
  // `write_stall`: how long a write may wait for the client to take any of the answer.
  // `single_use`: the connection is closed after this request, whatever it says.
  RequestStream(ArrivedHead head, std::chrono::milliseconds write_stall, bool single_use);

  // Once the head is parsed: the body may be read from now on, within `allowance` and in time.
  void begin_body(const BodyAllowance& allowance);
  // Whether the connection can carry another request: its body was read exactly as declared and
  // nothing failed or ran out.
  bool reusable() const;
  OpenConnection release() const { return {fd_, buffered_.substr(taken_)}; }
  int fd() const { return fd_; }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return fd_; }

 private:
  using Clock = std::chrono::steady_clock;

  ssize_t read_head(char* ptr, size_t size);
  bool refill();

  int fd_;
  std::string buffered_;  // read from the socket; the part before taken_ has been handed out
  std::size_t taken_ = 0;
  std::size_t head_left_;
  bool in_body_ = false;
  std::uint64_t body_left_ = 0;
  std::optional<std::uint64_t> declared_length_;
  std::uint64_t body_taken_ = 0;
  Clock::time_point body_deadline_;
  bool failed_ = false;
  std::chrono::milliseconds write_stall_;
  bool single_use_;
};

}  // namespace klarvo
