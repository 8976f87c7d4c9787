#pragma once
// Everything the full-screen program keeps: the machine, the console and the state
// of the editor, the windows and the help viewer. The entry point owns one.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "console/console.h"
#include "interpreter/machine.h"

namespace setkohod {

class DebugSession;

inline constexpr int kHelpLines = 130;

struct App {
  explicit App(Console& c);
  ~App();

  Console& con;
  Machine m;
  uint8_t CursorX = 0;
  uint8_t CursorY = 0;
  uint8_t LastKey = 0;
  // The grid came from a text file (--text FILE), so a save writes text; a load from the
  // dialog or a new program makes it a program file again.
  bool TextFile = false;
  // Debugging mode (setkohod --debug), and its session (the breakpoints, the recording
  // of a run), made when it is first needed.
  bool Debug = false;
  std::unique_ptr<DebugSession> Session;
  DebugSession& DebugState();
  bool IsBreakpoint(int cell) const;
  uint16_t BoxColor = 0;
  int16_t HelpTop = 0;
  // Lines 1-130 in code page 866; line 0 is the empty line above the first. The same
  // lines for every App, converted once.
  std::span<const std::string> HelpText;
};

}  // namespace setkohod
