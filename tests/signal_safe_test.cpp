// The bounded write that the signal handlers use: all of it to a reader that reads,
// and no more than it takes, within the time given, from one that does not.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "keys/signal_safe.h"

namespace setkohod {
namespace {

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    close(fds[0]);
    close(fds[1]);
  }
  std::string Drain() const {
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    return out;
  }
};

TEST(WriteWithin, AllOfItToAReaderWithRoom) {
  Pipe p;
  const std::string text = "СЕТКОХОД: прога записана\n";
  WriteWithin(p.fds[1], text.data(), text.size(), 1000);
  EXPECT_EQ(p.Drain(), text);
}

TEST(WriteWithin, GivesUpOnAReaderThatTakesNothing) {
  Pipe p;
  fcntl(p.fds[1], F_SETFL, O_NONBLOCK);
  std::size_t full = 0;
  for (char block[4096] = {}; write(p.fds[1], block, sizeof block) > 0;) full += sizeof block;
  for (char byte = 0; write(p.fds[1], &byte, 1) == 1;) ++full;
  ASSERT_EQ(errno, EAGAIN);
  fcntl(p.fds[1], F_SETFL, 0);  // a blocking write would wait here for ever
  uint64_t start = MonotonicMs();
  WriteWithin(p.fds[1], "abc", 3, 100);
  uint64_t took = MonotonicMs() - start;
  EXPECT_GE(took, 90u) << "it waited for room";
  EXPECT_EQ(p.Drain().size(), full) << "nothing more went in";
}

}  // namespace
}  // namespace setkohod
