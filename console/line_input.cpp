#include <cstdint>
#include <limits>

#include "console/console.h"

namespace setkohod {

namespace {

void EraseLast(Console& c, int& len) {
  if (len == 0) return;
  --len;
  ConsolePutChar(c, 8);
  ConsolePutChar(c, ' ');
  ConsolePutChar(c, 8);
}

void BringBack(Console& c, int& len) {
  if (len >= c.lineStored) return;
  ConsolePutChar(c, c.lineBuffer[len]);
  ++len;
}

int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

}  // namespace

std::string ConsoleReadLine(Console& c) {
  int len = 0;
  for (;;) {
    uint8_t key = ConsoleReadKey(c);
    switch (key) {
      case 13:
        ConsoleNewLine(c);
        return std::string(reinterpret_cast<const char*>(c.lineBuffer), len);
      case 8:
      case 19:
        EraseLast(c, len);
        break;
      case 27:
      case 1:
        while (len > 0) EraseLast(c, len);
        break;
      case 4:
        BringBack(c, len);
        break;
      case 6:
        while (len < c.lineStored) BringBack(c, len);
        break;
      default:
        // Other control bytes, the 0 of an extended key among them, are ignored;
        // the extended key's scan code then arrives as a byte of its own.
        if (key < 32 || len >= kLineMax) break;
        c.lineBuffer[len++] = key;
        if (len > c.lineStored) c.lineStored = len;
        ConsolePutChar(c, key);
        break;
    }
  }
}

std::optional<int32_t> ParseIntegerWord(std::string_view word) {
  if (word.empty() || word.size() > 32) return std::nullopt;
  if (word[0] == '$') {
    if (word.size() == 1) return std::nullopt;
    uint64_t value = 0;
    for (char ch : word.substr(1)) {
      int d = HexDigit(ch);
      if (d < 0) return std::nullopt;
      value = value * 16 + static_cast<uint64_t>(d);
      if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(value));
  }
  bool negative = word[0] == '-';
  std::string_view digits = (word[0] == '+' || word[0] == '-') ? word.substr(1) : word;
  if (digits.empty()) return std::nullopt;
  int64_t value = 0;
  const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
    if (value > limit) return std::nullopt;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

std::optional<int32_t> ParseIntegerLine(std::string_view line, bool& blank) {
  auto isWord = [](char ch) { return static_cast<uint8_t>(ch) > 32; };
  std::size_t start = 0;
  while (start < line.size() && !isWord(line[start])) ++start;
  blank = start == line.size();
  if (blank) return std::nullopt;
  std::size_t end = start;
  while (end < line.size() && isWord(line[end])) ++end;
  return ParseIntegerWord(line.substr(start, end - start));
}

std::optional<int32_t> ConsoleReadInteger(Console& c) {
  for (;;) {
    bool blank = false;
    auto value = ParseIntegerLine(ConsoleReadLine(c), blank);
    if (!blank) return value;
  }
}

}  // namespace setkohod
