#include "base/descriptor_io.h"

#include <unistd.h>

#include <cerrno>

namespace klarvo {

bool write_all(int fd, std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

LineReader::Read LineReader::read_from(int fd, const std::function<void(std::string_view line)>& take) {
  char buffer[65536];
  ssize_t n = 0;
  do {
    n = ::read(fd, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Read::nothing_yet;
  if (n <= 0) return Read::end;
  pending_.append(buffer, static_cast<std::size_t>(n));
  const std::size_t last = pending_.rfind('\n');
  if (last == std::string::npos) return Read::lines;
  // The completed lines leave the buffer before any is handed on, so `take` may read again.
  const std::string complete = pending_.substr(0, last + 1);
  pending_.erase(0, last + 1);
  for (std::size_t start = 0, nl; (nl = complete.find('\n', start)) != std::string::npos; start = nl + 1) {
    take(std::string_view(complete).substr(start, nl - start));
  }
  return Read::lines;
}

}  // namespace klarvo
