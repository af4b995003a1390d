/*
 * Keeps one running copy of each program and has it fork runs on request over a local socket.
 * Calling threads send the requests; a detached reader thread files what comes back under mutex_,
 * replies to starts in answers_ and endings by process id in ended_, and wakes the waiters through
 * changed_. When the socket turns out closed, gone_ is set, which releases the waiters and makes
 * the next ToolServer::of start a new copy.
 */
#include "process/tool_server.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace klarvo {
namespace {

// A packet longer than this would lose its end, as recv drops what does not fit.
constexpr std::size_t kMaxAnswer = 64;

// The descriptors travel as SCM_RIGHTS data, so the receiver gets duplicates and the caller still
// closes its own. MSG_NOSIGNAL turns a closed peer into EPIPE, which start() checks for, instead
// of a SIGPIPE.
bool send_packet(int socket, const std::string& text, const std::array<int, 3>* streams) {
  iovec part{const_cast<char*>(text.data()), text.size()};
  alignas(cmsghdr) std::array<char, CMSG_SPACE(3 * sizeof(int))> control{};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  if (streams != nullptr) {
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(3 * sizeof(int));
    std::memcpy(CMSG_DATA(header), streams->data(), 3 * sizeof(int));
  }
  ssize_t n;
  while ((n = ::sendmsg(socket, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
  }
  return n == static_cast<ssize_t>(text.size());
}

const ProcessError kServerGone{os_error_text(EPIPE)};

}  // namespace

Result<std::shared_ptr<ToolServer>, ProcessError> ToolServer::of(const std::string& program) {
  using R = Result<std::shared_ptr<ToolServer>, ProcessError>;
  static std::mutex mutex;
  // Never destroyed: a run may still ask for its server while the process ends.
  static auto* servers = new std::map<std::string, std::shared_ptr<ToolServer>>();
  // Held through the launch, so that two callers cannot both start a copy of one program.
  const std::lock_guard lock(mutex);
  std::shared_ptr<ToolServer>& server = (*servers)[program];
  if (server && !server->gone()) return server;
  // SOCK_SEQPACKET keeps message boundaries, so one recv is one message. The copy's end is closed
  // here after the launch; left open, it would keep the reader from seeing the copy go.
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return R::failure({os_error_text(errno)});
  const Result<Done, ProcessError> started = launch_server({program, "--serve"}, ends[1]);
  ::close(ends[1]);
  if (!started) {
    ::close(ends[0]);
    return R::failure(started.error());
  }
  server = std::make_shared<ToolServer>(ends[0]);
  // The reader keeps the server alive until the server has gone.
  std::thread([reader = server] { reader->read_messages(); }).detach();
  return server;
}

ToolServer::ToolServer(int socket) : socket_(socket) {}

ToolServer::~ToolServer() { ::close(socket_); }

bool ToolServer::gone() const {
  const std::lock_guard lock(mutex_);
  return gone_;
}

Result<int, ProcessError> ToolServer::start(const std::vector<std::string>& argv, const std::string& folder,
                                           std::array<int, 3> streams, int niceness) {
  using R = Result<int, ProcessError>;
  // "L" asks for a run below the server's priority: its steps come first, then what "R" carries.
  std::string request = niceness > 0 ? "L" + std::to_string(niceness) + '\0' + folder : "R" + folder;
  // With folder "/x" and arguments a and b, the request is "R/x\0a\0b", or "L10\0/x\0a\0b" at
  // niceness 10.
  for (const std::string& arg : argv) request += '\0' + arg;
  // Replies name no request, so this is held until the reply is taken: the next one in answers_ is
  // then this start's.
  const std::lock_guard one_at_a_time(starting_);
  if (!send_packet(socket_, request, &streams)) {
    const int error = errno;
    if (error != EPIPE && error != ECONNRESET) return R::failure({os_error_text(error)});
    const std::lock_guard lock(mutex_);
    gone_ = true;  // before the reader sees it, so that the next run starts a new server
    changed_.notify_all();
    return R::failure(kServerGone);
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !answers_.empty() || gone_; });
  if (answers_.empty()) return R::failure(kServerGone);
  const std::string answer = std::move(answers_.front());
  answers_.erase(answers_.begin());
  // "P123" gives process id 123, "E2" the system's text for error 2; anything else is EPROTO.
  const int number = std::atoi(answer.c_str() + 1);
  if (answer[0] == 'P' && number > 0) return number;
  return R::failure({os_error_text(answer[0] == 'E' ? number : EPROTO)});
}

void ToolServer::signal(int pid, int signal) {
  send_packet(socket_, "K" + std::to_string(pid) + " " + std::to_string(signal), nullptr);
}

std::optional<int> ToolServer::wait(int pid, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [&] { return ended_.count(pid) != 0 || gone_; });
  // Looked up before gone_, so an ending that arrived before the copy went is still reported. It
  // is handed out once.
  if (const auto found = ended_.find(pid); found != ended_.end()) {
    const int status = found->second;
    ended_.erase(found);
    return status;
  }
  if (gone_) return SIGKILL;  // the wait status of a process killed by that signal
  return std::nullopt;
}

void ToolServer::read_messages() {
  for (;;) {
    char buffer[kMaxAnswer];
    const ssize_t n = ::recv(socket_, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    // Locked only after recv returns, so a quiet socket does not block the callers.
    const std::lock_guard lock(mutex_);
    if (n <= 0) {
      gone_ = true;
      changed_.notify_all();
      return;
    }
    const std::string message(buffer, static_cast<std::size_t>(n));
    // "X123 256" stores wait status 256 for process 123, which set_ending reads as exit code 1.
    if (message[0] == 'X') {
      char* end = nullptr;
      const long pid = std::strtol(message.c_str() + 1, &end, 10);
      ended_[static_cast<int>(pid)] = static_cast<int>(std::strtol(end, nullptr, 10));
    } else {
      answers_.push_back(message);
    }
    changed_.notify_all();
  }
}

Result<Captured, ProcessError> run_capture_served(const std::string& server, const std::vector<std::string>& argv,
                                                  const RunOptions& options) {
  // A failure passed on here makes run_capture_forked start the program afresh.
  const FindForker find_server = [&server]() -> Result<std::shared_ptr<RunForker>, ProcessError> {
    auto found = ToolServer::of(server);
    if (!found) return Result<std::shared_ptr<RunForker>, ProcessError>::failure(found.error());
    return std::shared_ptr<RunForker>(std::move(found).value());
  };
  return run_capture_forked(find_server, argv, options);
}

}  // namespace klarvo
