#pragma once
// One browser-mode connection between requests, and the few things done to its socket directly.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace klarvo {

struct OpenConnection {
  int fd = -1;
  std::string unread;  // bytes already taken from the socket that belong to the next request
};

// Where the head at the start of `bytes` ends (just past the blank line after the headers), if
// it is all there. The bytes before `from` are known not to hold its end.
std::optional<std::size_t> head_end(std::string_view bytes, std::size_t from = 0);

bool make_non_blocking(int fd);

// Sends a bodiless answer if the socket takes it at once, then closes; for connections dropped
// before their request was understood.
void answer_and_close(int fd, std::string_view status_line);

void close_connection(int fd);

}  // namespace klarvo
