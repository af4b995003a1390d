// Whole writes and line reads over a pipe, however the kernel splits them.
#include "base/descriptor_io.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace klarvo {
namespace {

struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read_end = fds[0];
    write_end = fds[1];
  }
  ~Pipe() {
    if (read_end >= 0) close(read_end);
    if (write_end >= 0) close(write_end);
  }
  void close_write_end() {
    close(write_end);
    write_end = -1;
  }
};

// A signal without SA_RESTART makes a blocked write return early, with part of its bytes written
// or none (EINTR); the reader interrupts the writer after every chunk it takes.
TEST(DescriptorIo, WriteAllGoesOnAfterPartialAndInterruptedWrites) {
  struct sigaction action {};
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, nullptr), 0);

  Pipe pipe;
  std::string sent(4 << 20, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 % 251);
  std::string received;
  const pthread_t writer = pthread_self();
  std::thread reader([&] {
    char chunk[4096];
    for (ssize_t n; (n = read(pipe.read_end, chunk, sizeof chunk)) > 0;) {
      received.append(chunk, static_cast<std::size_t>(n));
      pthread_kill(writer, SIGUSR1);
    }
  });
  EXPECT_TRUE(write_all(pipe.write_end, sent));
  pipe.close_write_end();
  reader.join();
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent);
}

TEST(DescriptorIo, LineReaderCutsLinesAcrossReads) {
  Pipe pipe;
  const std::string long_line(200000, 'x');  // longer than one read takes
  std::thread writer([&] {
    write_all(pipe.write_end, "first\n" + long_line + "\n\nlast");
    pipe.close_write_end();
  });
  LineReader reader;
  std::vector<std::string> lines;
  while (reader.read_from(pipe.read_end, [&](std::string_view line) { lines.emplace_back(line); }) ==
         LineReader::Read::lines) {
  }
  writer.join();
  EXPECT_EQ(lines, (std::vector<std::string>{"first", long_line, ""}));
  EXPECT_EQ(reader.rest(), "last");
}

TEST(DescriptorIo, LineReaderTellsNothingYetFromTheEnd) {
  Pipe pipe;
  ASSERT_EQ(fcntl(pipe.read_end, F_SETFL, O_NONBLOCK), 0);
  LineReader reader;
  const auto ignore = [](std::string_view) {};
  EXPECT_EQ(reader.read_from(pipe.read_end, ignore), LineReader::Read::nothing_yet);
  pipe.close_write_end();
  EXPECT_EQ(reader.read_from(pipe.read_end, ignore), LineReader::Read::end);
}

}  // namespace
}  // namespace klarvo
