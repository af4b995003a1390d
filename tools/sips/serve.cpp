#include "serve.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/priority.h"

namespace sips {
namespace {

constexpr std::size_t kMaxMessage = 256 * 1024;
// A server without runs for this long gives its memory back. A request that meets it ending finds
// the socket closed, and klarvo starts another.
constexpr int kIdleEnd = 60'000;  // milliseconds

struct Request {
  std::string text;
  std::vector<int> fds;
};

// One packet and the descriptors that came with it; nothing once the socket has closed.
bool receive(int channel, Request& request) {
  std::vector<char> buffer(kMaxMessage);
  iovec part{buffer.data(), buffer.size()};
  alignas(cmsghdr) std::array<char, CMSG_SPACE(3 * sizeof(int))> control{};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control.data();
  message.msg_controllen = control.size();
  ssize_t n;
  while ((n = ::recvmsg(channel, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
  }
  if (n <= 0) return false;
  request.text.assign(buffer.data(), static_cast<std::size_t>(n));
  request.fds.clear();
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      request.fds.push_back(fd);
    }
  }
  return true;
}

void answer(int channel, const std::string& text) {
  while (::send(channel, text.data(), text.size(), MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

std::vector<std::string> split_at_nul(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t nul; (nul = text.find('\0', start)) != std::string::npos; start = nul + 1) {
    parts.push_back(text.substr(start, nul - start));
  }
  if (start < text.size()) parts.push_back(text.substr(start));
  return parts;
}

// The child of one run: from here on it is the program it would have been had it been started.
[[noreturn]] void become_run(std::vector<std::string> parts, const std::vector<int>& fds, pid_t server,
                             const sigset_t& mask, RunOne run_one, int niceness) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // A run asked for below the server's priority; one that cannot be lowered runs at the server's.
  if (const auto priority = klarvo::lowered_priority(niceness)) ::setpriority(PRIO_PROCESS, 0, *priority);
  if (::getppid() != server) ::_exit(127);
  ::setpgid(0, 0);
  ::signal(SIGCHLD, SIG_DFL);
  ::signal(SIGPIPE, SIG_DFL);
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
  for (int target = 0; target < 3; ++target) {
    if (::dup2(fds[static_cast<std::size_t>(target)], target) < 0) ::_exit(127);
  }
  ::close_range(3, ~0U, 0);
  const std::string& folder = parts.front();
  if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
    ::dprintf(2, "Error: %s: %s\n", folder.c_str(), std::strerror(errno));
    ::_exit(127);
  }
  std::vector<char*> argv;
  for (std::size_t i = 1; i < parts.size(); ++i) argv.push_back(parts[i].data());
  argv.push_back(nullptr);
  std::exit(run_one(static_cast<int>(argv.size() - 1), argv.data()));
}

class Server {
 public:
  Server(int channel, int children, const sigset_t& mask, RunOne run_one)
      : channel_(channel), children_(children), mask_(mask), run_one_(run_one) {}

  int run() {
    for (;;) {
      std::array<pollfd, 2> watched{pollfd{channel_, POLLIN, 0}, pollfd{children_, POLLIN, 0}};
      const int ready = ::poll(watched.data(), watched.size(), running_.empty() ? kIdleEnd : -1);
      if (ready < 0 && errno != EINTR) break;
      if (ready == 0) break;  // idle: klarvo starts another server when it needs one
      if (watched[1].revents != 0) reap();
      if (watched[0].revents != 0 && !take_request()) break;
    }
    end_every_run();
    return 0;
  }

 private:
  bool take_request() {
    Request request;
    if (!receive(channel_, request)) return false;
    if (!request.text.empty() && (request.text[0] == 'R' || request.text[0] == 'L')) start_run(request);
    if (!request.text.empty() && request.text[0] == 'K') signal_run(request.text.substr(1));
    for (const int fd : request.fds) ::close(fd);
    return true;
  }

  // "R" folder, then the arguments; "L" the steps below the server's priority, then the same.
  void start_run(const Request& request) {
    std::vector<std::string> parts = split_at_nul(request.text.substr(1));
    int niceness = 0;
    if (request.text[0] == 'L' && !parts.empty()) {
      niceness = std::clamp(std::atoi(parts.front().c_str()), 0, 39);
      parts.erase(parts.begin());
    }
    if (request.fds.size() != 3 || parts.size() < 2) return answer(channel_, "E" + std::to_string(EINVAL));
    const pid_t pid = ::fork();
    if (pid == 0) become_run(std::move(parts), request.fds, server_, mask_, run_one_, niceness);
    if (pid < 0) return answer(channel_, "E" + std::to_string(errno));
    ::setpgid(pid, pid);  // as the child does, so no signal can come before its group exists
    running_.insert(pid);
    answer(channel_, "P" + std::to_string(pid));
  }

  void signal_run(const std::string& text) {
    char* end = nullptr;
    const long pid = std::strtol(text.c_str(), &end, 10);
    const long signal = std::strtol(end, nullptr, 10);
    // Only a run not yet reaped: its number cannot have passed to another process.
    if (running_.count(static_cast<pid_t>(pid)) != 0 && (signal == SIGTERM || signal == SIGKILL)) {
      ::kill(-static_cast<pid_t>(pid), static_cast<int>(signal));
    }
  }

  void reap() {
    signalfd_siginfo info;
    while (::read(children_, &info, sizeof info) > 0) {
    }
    int raw = 0;
    for (pid_t pid; (pid = ::waitpid(-1, &raw, WNOHANG)) > 0;) {
      running_.erase(pid);
      answer(channel_, "X" + std::to_string(pid) + " " + std::to_string(raw));
    }
  }

  void end_every_run() {
    for (const pid_t pid : running_) ::kill(-pid, SIGKILL);
    while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
  }

  int channel_;
  int children_;
  sigset_t mask_;
  RunOne run_one_;
  pid_t server_ = ::getpid();
  std::set<pid_t> running_;
};

}  // namespace

int serve(int channel, RunOne run_one) {
  sigset_t child_ended, before;
  sigemptyset(&child_ended);
  sigaddset(&child_ended, SIGCHLD);
  if (::sigprocmask(SIG_BLOCK, &child_ended, &before) != 0) return 1;
  const int children = ::signalfd(-1, &child_ended, SFD_NONBLOCK | SFD_CLOEXEC);
  if (children < 0) return 1;
  ::signal(SIGPIPE, SIG_IGN);
  sigdelset(&before, SIGCHLD);
  return Server(channel, children, before, run_one).run();
}

}  // namespace sips
