#pragma once
// A whole program on a scripted backend: feed keys, then read the 80 x 50 screen.
#include <memory>
#include <string>

#include "console/console.h"
#include "console/scripted_backend.h"
#include "keys/cp866.h"
#include "ui/app.h"
#include "ui/driver.h"

namespace setkohod::testing {

struct Harness {
  ScriptedBackend keys;
  Console con{keys, kEveryCheck};
  std::unique_ptr<App> app = std::make_unique<App>(con);

  Screen& screen() { return con.screen; }
  // Row y, columns from..to, as UTF-8 (code page 866 glyphs).
  std::string Row(int y, int from = 1, int to = 80) const {
    std::string bytes;
    for (int x = from; x <= to; ++x) bytes += static_cast<char>(con.screen.At(x, y).ch);
    return Glyphs(bytes);
  }
  uint8_t Attr(int x, int y) const { return con.screen.At(x, y).attr; }
  uint8_t Byte(int x, int y) const { return con.screen.At(x, y).ch; }

  static std::string Glyphs(std::string_view bytes) {
    std::string out;
    for (char ch : bytes) AppendUtf8(out, kCp866ToUnicode[static_cast<uint8_t>(ch)]);
    return out;
  }

  // Runs the whole program until it exits (returns the code) or the keys run out (-1).
  // fieldLoaded: the grid holds a program named on the command line.
  int RunDriver(bool fieldLoaded = false) {
    try {
      ProgramDriver(*app, fieldLoaded);
    } catch (const ProgramExit& e) {
      return e.code;
    } catch (const ScriptEnded&) {
    }
    return -1;
  }
  // Runs f until the keys run out.
  template <class F>
  void Until(F f) {
    try {
      f();
    } catch (const ScriptEnded&) {
    }
  }
};

inline uint8_t AttrOf(int fg, int bg) { return static_cast<uint8_t>(fg | (bg << 4)); }

}  // namespace setkohod::testing
