#include "base/descriptor_io.h"

#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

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
  // Only the new bytes are searched, and a line keeps at most max_line + 1 bytes, so a line without
  // end costs neither time nor memory beyond that. The completed lines leave the buffer before any
  // is handed on, so `take` may read again.
  std::vector<std::string> complete;
  for (std::string_view chunk(buffer, static_cast<std::size_t>(n));;) {
    const std::size_t nl = chunk.find('\n');
    const std::string_view piece = chunk.substr(0, nl);
    if (pending_.size() <= max_line_) {
      const std::size_t room = max_line_ - pending_.size();
      pending_.append(piece.substr(0, room == SIZE_MAX ? room : room + 1));
    }
    if (nl == std::string_view::npos) break;
    complete.push_back(std::exchange(pending_, std::string()));
    chunk.remove_prefix(nl + 1);
  }
  for (const std::string& line : complete) take(line);
  return Read::lines;
}

}  // namespace klarvo
