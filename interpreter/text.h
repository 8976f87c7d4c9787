#pragma once
// A text of the system: at most 255 bytes of code page 866; an append that would
// make it longer keeps its first 255 bytes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace setkohod {

struct Text {
  static constexpr int kMax = 255;
  uint8_t size = 0;
  char bytes[kMax] = {};

  std::string_view view() const { return {bytes, size}; }
  void Clear() { size = 0; }
  void Append(std::string_view s) {
    size_t n = std::min<size_t>(s.size(), kMax - size);
    std::memcpy(bytes + size, s.data(), n);
    size = static_cast<uint8_t>(size + n);
  }
  void Append(char c) {
    if (size < kMax) bytes[size++] = c;
  }
  // Keeps the last n bytes.
  void KeepLast(int n) {
    if (size <= n) return;
    std::memmove(bytes, bytes + size - n, static_cast<size_t>(n));
    size = static_cast<uint8_t>(n);
  }
};

}  // namespace setkohod
