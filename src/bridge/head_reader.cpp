/*
 * One thread polls the connections still waiting for a request head, reads what arrives and passes
 * each complete head to deliver_. Other threads reach it through add(), which touches only
 * arrivals_, stopping_ and the eventfd, under the mutex. waiting_ belongs to the reader thread,
 * and stop() uses it only after the join. A connection leaves by being handed on, refused with a
 * status line or closed. Until start() has succeeded, add() closes what it is given.
 */
#include "bridge/head_reader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "bridge/http_limits.h"

namespace klarvo {

using namespace http_limits;

namespace {

// Waiting connections never take more than half the descriptors, so that some are always left
// for accepting the page's own connections, running programs and opening files.
std::size_t waiting_capacity() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMaxWaitingConnections;
  // Half of a limit of 1024 gives 512; a limit of 4096 gives 2048, cut to 1024.
  return std::clamp<std::size_t>(limit.rlim_cur / 2, 1, kMaxWaitingConnections);
}

}  // namespace

HeadReader::HeadReader(Deliver deliver) : deliver_(std::move(deliver)) {}

HeadReader::~HeadReader() { stop(); }

bool HeadReader::start() {
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) return false;
  capacity_ = waiting_capacity();
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
  return true;
}

void HeadReader::add(OpenConnection connection) {
  {
    std::lock_guard lock(mutex_);
    // The flag is tested and the eventfd written under one lock. stop() sets the flag under the
    // same lock before it closes wake_fd_, so this write can not hit a closed descriptor.
    if (!stopping_) {
      arrivals_.push_back(std::move(connection));
      const std::uint64_t one = 1;
      (void)write(wake_fd_, &one, sizeof one);
      return;
    }
  }
  close_connection(connection.fd);
}

void HeadReader::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    const std::uint64_t one = 1;
    (void)write(wake_fd_, &one, sizeof one);
  }
  thread_.join();
  // A connection added just before stopping_ was set may never have been taken by the thread. No
  // lock is needed here: the thread has ended and add() no longer touches arrivals_.
  for (const OpenConnection& arrival : arrivals_) close_connection(arrival.fd);
  for (const Waiting& waiting : waiting_) close_connection(waiting.fd);
  arrivals_.clear();
  waiting_.clear();
  close(wake_fd_);
  wake_fd_ = -1;
}

void HeadReader::run() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    // Arrivals come first because one may already hold a whole head and need no poll; dropping
    // next keeps the poll list within capacity. A connection added after this step leaves wake_fd_
    // readable, so the poll returns at once.
    take_new_arrivals();
    drop_expired_and_excess();
    wait_for_bytes();
  }
}

void HeadReader::take_new_arrivals() {
  std::vector<OpenConnection> arrivals;
  {
    std::lock_guard lock(mutex_);
    arrivals.swap(arrivals_);
  }
  const Clock::time_point now = Clock::now();
  for (OpenConnection& arrival : arrivals) {
    if (!make_non_blocking(arrival.fd)) {
      close_connection(arrival.fd);
      continue;
    }
    // Bytes left over from the previous request mean the next head has already begun.
    const bool begun = !arrival.unread.empty();
    Waiting waiting{arrival.fd, std::move(arrival.unread), now + (begun ? kHeadTime : kIdleTime)};
    if (hand_on_if_complete(waiting, 0)) continue;
    if (waiting.bytes.size() >= kMaxHeadBytes) {
      answer_and_close(waiting.fd, "431 Request Header Fields Too Large");
      continue;
    }
    waiting_.push_back(std::move(waiting));
  }
}

void HeadReader::drop_expired_and_excess() {
  const Clock::time_point now = Clock::now();
  std::erase_if(waiting_, [now](const Waiting& waiting) {
    if (waiting.deadline > now) return false;
    // A connection idle between requests just ends; one that had begun a head learns why.
    if (waiting.bytes.empty()) {
      close_connection(waiting.fd);
    } else {
      answer_and_close(waiting.fd, "408 Request Timeout");
    }
    return true;
  });
  // Oldest first: connections are added in the order they begin to wait.
  const std::size_t excess = waiting_.size() > capacity_ ? waiting_.size() - capacity_ : 0;
  for (std::size_t i = 0; i < excess; ++i) close_connection(waiting_[i].fd);
  waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(excess));
}

void HeadReader::wait_for_bytes() {
  std::vector<pollfd> polled{{wake_fd_, POLLIN, 0}};
  Clock::time_point first_deadline = Clock::time_point::max();
  for (const Waiting& waiting : waiting_) {
    polled.push_back({waiting.fd, POLLIN, 0});
    first_deadline = std::min(first_deadline, waiting.deadline);
  }
  int timeout_ms = -1;
  if (first_deadline != Clock::time_point::max()) {
    // Rounded up: with 0.4 ms left, a timeout of 0 would make the loop spin until the deadline had
    // passed.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(first_deadline - Clock::now());
    timeout_ms = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
  }
  if (poll(polled.data(), polled.size(), timeout_ms) <= 0) return;
  if (polled[0].revents != 0) {
    // One read resets the counter however many adds raised it; left unread, it would make every
    // later poll return at once.
    std::uint64_t count = 0;
    (void)read(wake_fd_, &count, sizeof count);
  }
  // polled[0] is the eventfd, so waiting_[i] belongs to polled[i + 1]. An entry for which
  // read_more() returns false no longer owns its descriptor and must not be kept. The order is
  // preserved, since dropping the excess relies on the oldest being in front.
  std::vector<Waiting> still_waiting;
  still_waiting.reserve(waiting_.size());
  for (std::size_t i = 0; i < waiting_.size(); ++i) {
    if (polled[i + 1].revents == 0 || read_more(waiting_[i])) still_waiting.push_back(std::move(waiting_[i]));
  }
  waiting_ = std::move(still_waiting);
}

bool HeadReader::read_more(Waiting& waiting) {
  char buffer[kMaxHeadBytes];
  for (;;) {
    // Never more than a head's worth: whatever follows stays in the socket for whoever reads the body.
    const std::size_t room = kMaxHeadBytes - waiting.bytes.size();
    const ssize_t n = recv(waiting.fd, buffer, room, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) {
      close_connection(waiting.fd);
      return false;
    }
    // Only the first bytes of a head replace the idle deadline; later ones leave it alone, so
    // sending slowly gains no time.
    if (waiting.bytes.empty()) waiting.deadline = Clock::now() + kHeadTime;
    const std::size_t searched = waiting.bytes.size();
    waiting.bytes.append(buffer, static_cast<std::size_t>(n));
    if (hand_on_if_complete(waiting, searched)) return false;
    if (waiting.bytes.size() >= kMaxHeadBytes) {
      answer_and_close(waiting.fd, "431 Request Header Fields Too Large");
      return false;
    }
  }
}

bool HeadReader::hand_on_if_complete(Waiting& waiting, std::size_t searched) {
  // On success the descriptor and the bytes belong to the receiver, and `waiting` must not be used
  // again.
  const std::optional<std::size_t> end = head_end(waiting.bytes, searched);
  if (!end) return false;
  deliver_(ArrivedHead{waiting.fd, std::move(waiting.bytes), *end});
  return true;
}

}  // namespace klarvo
