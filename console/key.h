#pragma once
// A key as one value, for the readers that act on whole keys (ConsoleReadWholeKey):
// the menu, the help viewer, the dialogs, line input and the editor. The byte stream
// (ConsoleReadKey) stays for those that take each byte as the program reads it: a
// run's key checks and "~".
#include <cstdint>
#include <ostream>
#include <string>

namespace setkohod {

// A character, or an extended key with its scan code. Readers act on code alone,
// whether extended or not, as they did on the byte stream: H is the Up arrow's scan
// code and moves as Up does, and an extended key's scan code is typed into a line.
struct Key {
  uint8_t code = 0;       // the character code, or the scan code of an extended key
  bool extended = false;  // it came as kExtendedKey and then code

  static constexpr Key Char(uint8_t c) { return {c, false}; }
  static constexpr Key Scan(uint8_t s) { return {s, true}; }
  bool operator==(const Key&) const = default;
};

// A mouse report: a button pressed or let go, a drag with a button held, or the wheel,
// at a screen cell (column 1-80, row 1-50).
struct MouseEvent {
  enum class Kind : uint8_t { Press, Release, Drag, WheelUp, WheelDown };
  Kind kind = Kind::Press;
  uint8_t button = 0;  // 0 left, 1 middle, 2 right
  bool ctrl = false;
  int x = 1, y = 1;
  bool operator==(const MouseEvent&) const = default;
};

// What a key is called in test failures: "Enter", "Up", "'a'", "F9", "scan 61".
std::string KeyName(Key key);
// GoogleTest prints a Key by its name.
inline void PrintTo(Key key, std::ostream* os) { *os << KeyName(key); }

}  // namespace setkohod
