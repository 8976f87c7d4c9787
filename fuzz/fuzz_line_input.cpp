// Line input and integer input on arbitrary key-code streams: lines hold at most 126
// bytes of 32 or more, the cursor stays on the screen, a number is a number.
#include <cstdint>
#include <cstdlib>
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
  try {
    for (;;) {
      if (integers) {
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
