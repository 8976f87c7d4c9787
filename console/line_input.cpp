/*
 * Reads typed lines and integers from the console. Both line readers turn a key into an Edit and
 * apply it to the first len bytes of c.lineBuffer; c.lineStored marks how far the buffer holds
 * stored bytes and may exceed len, so erased text can be brought back. ConsoleReadLine echoes
 * changes at the cursor, while ConsoleReadField redraws a fixed stretch of one row.
 * ConsoleReadInteger passes finished lines to the parsers.
 */
#include <algorithm>
#include <cstdint>
#include <limits>

#include "console/console.h"
#include "keys/key_codes.h"

namespace setkohod {

namespace {

void EraseLast(Console& c, int& len) {
  if (len == 0) return;
  // Only len shrinks: the byte and lineStored stay, which lets BringBack restore it.
  --len;
  // Backspace only moves the cursor, so the space blanks the cell and the second backspace returns
  // to it.
  ConsolePutChar(c, kKeyBackspace);
  ConsolePutChar(c, ' ');
  ConsolePutChar(c, kKeyBackspace);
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

// The editing both kinds of line input share: what a key does to the line in the
// console's buffer. The echo is the caller's.
enum class Edit { kNone, kEnd, kEraseLast, kEraseAll, kBringBackOne, kBringBackAll, kAppend };

Edit EditFor(uint8_t key) {
  switch (key) {
    case kKeyEnter: return Edit::kEnd;
    case kKeyBackspace:
    case kKeyCtrlS: return Edit::kEraseLast;
    case kKeyEsc:
    case kKeyCtrlA: return Edit::kEraseAll;
    case kKeyCtrlD: return Edit::kBringBackOne;
    case kKeyCtrlF: return Edit::kBringBackAll;
    // Other control bytes are ignored; an extended key is its scan code, typed as any
    // byte (Left types a K).
    default: return key < 32 ? Edit::kNone : Edit::kAppend;
  }
}

// The caller must check len < kLineMax first. Stored bytes past the new one survive: with ABCD
// stored and len 1, typing X makes AXCD, lineStored stays 4, and Ctrl-F brings back CD.
void Store(Console& c, int& len, uint8_t key) {
  c.lineBuffer[len++] = key;
  if (len > c.lineStored) c.lineStored = len;
}

// The end of the line in the field at (x, y): all of it while it fits with the cursor
// after it, else its last width - 1 bytes, so the cursor always has a cell of the field.
void ShowField(Console& c, int x, int y, int width, int len) {
  // With width 10, a len of 9 shows whole; a len of 10 shows bytes 1 to 9, and the cursor takes
  // the tenth cell.
  int shown = len < width ? len : width - 1;
  ConsoleGoto(c, x, y);
  for (int i = 0; i < width; ++i) ConsolePutChar(c, i < shown ? c.lineBuffer[len - shown + i] : uint8_t{' '});
  ConsoleGoto(c, x + shown, y);
}

}  // namespace

std::string ConsoleReadLine(Console& c) {
  int len = 0;
  for (;;) {
    Key whole = ConsoleReadWholeKey(c);
    if (ConsoleDropHostKey(c, whole)) continue;  // never a byte of the line
    uint8_t key = whole.code;
    switch (EditFor(key)) {
      case Edit::kEnd: ConsoleNewLine(c); return std::string(reinterpret_cast<const char*>(c.lineBuffer), len);
      case Edit::kEraseLast: EraseLast(c, len); break;
      case Edit::kEraseAll:
        while (len > 0) EraseLast(c, len);
        break;
      case Edit::kBringBackOne: BringBack(c, len); break;
      case Edit::kBringBackAll:
        while (len < c.lineStored) BringBack(c, len);
        break;
      case Edit::kAppend:
        if (len >= kLineMax) break;
        Store(c, len, key);
        ConsolePutChar(c, key);
        break;
      case Edit::kNone: break;
    }
  }
}

std::optional<std::string> ConsoleReadField(Console& c, int width) {
  return ConsoleReadField(c, width, nullptr, nullptr);
}

// The filter sees a key before any editing, Enter and Esc included. An empty result comes from
// Leave, which fills *left if given, or from Esc on an empty line, which does not touch it.
std::optional<std::string> ConsoleReadField(Console& c, int width, FieldFilter filter, Key* left) {
  const int x = c.screen.cursorX;
  const int y = c.screen.cursorY;
  // From column 71 at most 10 cells remain, 71 to 80.
  width = std::clamp(width, 1, Screen::kWidth + 1 - x);
  int len = 0;
  ShowField(c, x, y, width, len);
  for (;;) {
    Key whole = ConsoleReadWholeKey(c);
    if (ConsoleDropHostKey(c, whole)) continue;
    if (filter) {
      FieldKey what = filter(whole);
      if (what == FieldKey::Leave) {
        if (left) *left = whole;
        return std::nullopt;
      }
      if (what == FieldKey::Drop) continue;
    }
    uint8_t key = whole.code;
    switch (EditFor(key)) {
      case Edit::kEnd: return std::string(reinterpret_cast<const char*>(c.lineBuffer), len);
      case Edit::kEraseLast:
        if (len > 0) --len;
        break;
      case Edit::kEraseAll:
        // With text in the field the first Esc only erases it and the next one leaves; Ctrl-A
        // never leaves.
        if (key == kKeyEsc && len == 0) return std::nullopt;
        len = 0;
        break;
      case Edit::kBringBackOne:
        if (len < c.lineStored) ++len;
        break;
      case Edit::kBringBackAll: len = c.lineStored; break;
      case Edit::kAppend:
        if (len < kLineMax) Store(c, len, key);
        break;
      case Edit::kNone: break;
    }
    ShowField(c, x, y, width, len);
  }
}

std::optional<int32_t> ParseIntegerWord(std::string_view word) {
  if (word.empty() || word.size() > kIntegerWordMax) return std::nullopt;
  if (word[0] == '$') {
    if (word.size() == 1) return std::nullopt;
    uint64_t value = 0;
    for (char ch : word.substr(1)) {
      int d = HexDigit(ch);
      if (d < 0) return std::nullopt;
      value = value * 16 + static_cast<uint64_t>(d);
      // Checking after each digit keeps value within 32 bits before the next multiplication, so
      // the 64-bit arithmetic cannot wrap.
      if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    }
    // Hex covers all 32 bits, so $FFFFFFFF gives -1.
    return static_cast<int32_t>(static_cast<uint32_t>(value));
  }
  bool negative = word[0] == '-';
  std::string_view digits = (word[0] == '+' || word[0] == '-') ? word.substr(1) : word;
  if (digits.empty()) return std::nullopt;
  int64_t value = 0;
  // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not.
  const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
    if (value > limit) return std::nullopt;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

std::optional<int32_t> ParseIntegerLine(std::string_view line, bool& blank) {
  // Without the cast, bytes above 127 would be negative where char is signed and would count as
  // blanks.
  auto isWord = [](char ch) { return static_cast<uint8_t>(ch) > 32; };
  std::size_t start = 0;
  while (start < line.size() && !isWord(line[start])) ++start;
  blank = start == line.size();
  if (blank) return std::nullopt;
  // The number is read from at most the word's first 32 bytes.
  std::size_t end = start;
  while (end < line.size() && end - start < kIntegerWordMax && isWord(line[end])) ++end;
  // Whatever follows the first word is ignored: "12 abc" gives 12.
  return ParseIntegerWord(line.substr(start, end - start));
}

std::optional<int32_t> ConsoleReadInteger(Console& c) {
  for (;;) {
    bool blank = false;
    auto value = ParseIntegerLine(ConsoleReadLine(c), blank);
    // A blank line is read again; a malformed number returns nullopt to the caller.
    if (!blank) return value;
  }
}

}  // namespace setkohod
