#pragma once
// Small helpers a signal handler may call, for every layer that ends the program on a
// signal: the terminal's restore and the recovery file's message alike. They use only
// async-signal-safe calls and allocate nothing.
#include <cstddef>
#include <cstdint>

namespace setkohod {

// Milliseconds of the monotonic clock.
uint64_t MonotonicMs();

// Writes bytes to fd a byte at a time, each once fd has room for it, within ms: a
// terminal that does not read gets what it takes in that time and no more. A signal
// that cuts a wait or a write short costs only a retry.
void WriteWithin(int fd, const char* bytes, std::size_t size, int ms);

}  // namespace setkohod
