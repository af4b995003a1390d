#pragma once
// Browser mode's waiting room: connections whose next request head has not fully arrived wait
// here, on one thread, instead of each holding a thread that answers requests. A client that
// trickles its head, sends one without end or says nothing at all is dropped within fixed time
// and memory; a complete head is handed on.
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/http_connection.h"

namespace klarvo {

struct ArrivedHead {
  int fd = -1;
  std::string bytes;           // a whole head first, then whatever came after it
  std::size_t head_size = 0;
};

class HeadReader {
 public:
  using Deliver = std::function<void(ArrivedHead)>;

  // `deliver` is called on the reader's thread; it must not block.
  explicit HeadReader(Deliver deliver);
  ~HeadReader();
  HeadReader(const HeadReader&) = delete;
  HeadReader& operator=(const HeadReader&) = delete;

  bool start();
  // Any thread. After stop(), the connection is closed at once.
  void add(OpenConnection connection);
  // Closes every waiting connection and ends the thread.
  void stop();

 private:
  using Clock = std::chrono::steady_clock;
  struct Waiting {
    int fd = -1;
    std::string bytes;
    Clock::time_point deadline;
  };

  void run();
  void take_new_arrivals();
  void wait_for_bytes();
  // False once the connection is finished with here (handed on or closed).
  bool read_more(Waiting& waiting);
  bool hand_on_if_complete(Waiting& waiting, std::size_t searched);
  void drop_expired_and_excess();

  Deliver deliver_;
  int wake_fd_ = -1;
  std::size_t capacity_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<OpenConnection> arrivals_;
  bool stopping_ = true;  // until started
  std::vector<Waiting> waiting_;  // the reader thread's own
};

}  // namespace klarvo
