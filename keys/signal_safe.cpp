/*
 * Writes bytes against a deadline on the monotonic clock, so changes to the wall clock neither
 * stretch nor shorten the wait.
 */
#include "keys/signal_safe.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace setkohod {

uint64_t MonotonicMs() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

void WriteWithin(int fd, const char* bytes, std::size_t size, int ms) {
  uint64_t end = MonotonicMs() + static_cast<uint64_t>(ms);
  while (size > 0) {
    uint64_t now = MonotonicMs();
    if (now >= end) return;
    struct pollfd pfd {
      fd, POLLOUT, 0
    };
    // Only the time left: with ms 100 and 30 gone, this waits at most 70.
    int ready = poll(&pfd, 1, static_cast<int>(end - now));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(pfd.revents & POLLOUT)) return;
    // A longer write could block on a blocking fd, past the deadline.
    ssize_t n = write(fd, bytes, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    ++bytes;
    --size;
  }
}

}  // namespace setkohod
