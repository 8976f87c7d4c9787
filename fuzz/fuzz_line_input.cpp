// Line input and integer input on arbitrary key-code streams: lines hold at most 126
// bytes of 32 or more, the cursor stays on the screen, a number is a number; the
// field form of line input keeps to its field.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/scripted_backend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace setkohod;
  if (size == 0) return 0;
  ScriptedBackend keys;
  // The first byte chooses where the echo starts; the rest are key codes, 0 and the
  // byte after it an extended key.
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0 && i + 1 < size)
      keys.Extended(data[++i]);
    else
      keys.Key(data[i]);
  }
  Console con(keys, kEveryCheck);
  ConsoleGoto(con, 1 + data[0] % 80, 1 + data[0] % 50);
  bool integers = data[0] & 0x80;
  bool field = !integers && (data[0] & 0x40);
  const int fieldX = con.screen.cursorX, fieldY = con.screen.cursorY;
  const int width = 1 + data[0] % 7;
  try {
    for (;;) {
      if (field) {
        // The field's line input never draws outside it nor moves the cursor out.
        Screen before = con.screen;
        ConsoleGoto(con, fieldX, fieldY);
        std::optional<std::string> line = ConsoleReadField(con, width);
        if (line && line->size() > 126) std::abort();
        const Screen& s = con.screen;
        if (s.cursorY != fieldY || s.cursorX < fieldX || s.cursorX >= fieldX + width) std::abort();
        for (int y = 1; y <= 50; ++y)
          for (int x = 1; x <= 80; ++x)
            if (!(y == fieldY && x >= fieldX && x < fieldX + width) && !(s.At(x, y) == before.At(x, y))) std::abort();
      } else if (integers) {
        ConsoleReadInteger(con);
      } else {
        std::string line = ConsoleReadLine(con);
        if (line.size() > 126) std::abort();
        for (char ch : line)
          if (static_cast<uint8_t>(ch) < 32) std::abort();
      }
      const Screen& s = con.screen;
      if (s.cursorX < 1 || s.cursorX > 80 || s.cursorY < 1 || s.cursorY > 50) std::abort();
    }
  } catch (const ScriptEnded&) {
  }
  return 0;
}
