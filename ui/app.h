#pragma once
// Everything the full-screen program keeps, held by the entry point: the console, the
// machine, the state each screen owns (the editor's, the help viewer's, the windows')
// and debugging mode's. A screen's functions take their own part; only what spans the
// program (the driver, the editor that runs programs, the run's host) takes the App.
#include <array>
#include <cstdint>

#include "console/console.h"
#include "interpreter/machine.h"
#include "ui/box.h"
#include "ui/editor.h"
#include "ui/help.h"

namespace setkohod {

struct App {
  explicit App(Console& c) : con(c) {}

  Console& con;
  Machine m;
  EditorState editor;
  HelpState help;
  WindowState windows;
  // Debugging mode (setkohod --debug) and its breakpoints, cell by cell as Playfield.
  bool Debug = false;
  std::array<uint8_t, kFieldCells> Breakpoints{};
};

// The breakpoints the grid shows: debugging mode's, none in the normal mode.
inline const uint8_t* ShownBreakpoints(const App& app) { return app.Debug ? app.Breakpoints.data() : nullptr; }

}  // namespace setkohod
