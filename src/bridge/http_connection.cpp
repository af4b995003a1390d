/*
 * Finds the end of a request head and does the small socket jobs of switching to non-blocking
 * mode, refusing and closing.
 */
#include "bridge/http_connection.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace klarvo {

std::optional<std::size_t> head_end(std::string_view bytes, std::size_t from) {
  // Steps back three bytes, since the four-byte end mark may be split between two reads: with
  // `from` at 10 the search starts at 7.
  const std::size_t blank = bytes.find("\r\n\r\n", from < 3 ? 0 : from - 3);
  if (blank == std::string_view::npos) return std::nullopt;
  return blank + 4;
}

bool make_non_blocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

void answer_and_close(int fd, std::string_view status_line) {
  const std::string answer =
      "HTTP/1.1 " + std::string(status_line) + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
  (void)send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  close_connection(fd);
}

void close_connection(int fd) {
  shutdown(fd, SHUT_RDWR);
  close(fd);
}

}  // namespace klarvo
