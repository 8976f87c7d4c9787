#pragma once
// What spans the full-screen program, held by the entry point: the console, the
// machine, the state each screen owns (the editor's, the help viewer's, the windows'),
// the file the grid came from, and debugging mode's parts, one value of their own. A
// screen's functions take their own part; only what spans the program (the driver, the
// editor that runs programs, the run's host) takes the App.
#include <cstdint>
#include <memory>

#include "console/console.h"
#include "interpreter/machine.h"
#include "ui/box.h"
#include "ui/editor.h"
#include "ui/help.h"

namespace setkohod {

struct DebugMode;

struct App {
  explicit App(Console& c);
  ~App();

  Console& con;
  Machine m;
  EditorState editor;
  LoadedFile file;
  HelpState help;
  WindowState windows;
  // Debugging mode (setkohod --debug), and its parts (the timeline with its marks and
  // recording, the editing, the heat map), made when they are first needed.
  bool Debug = false;
  std::unique_ptr<DebugMode> debug;
  DebugMode& Debugging();
};

// The backgrounds the grid shows, cell by cell as Playfield: debugging mode's (its
// parts made if need be), none in the normal mode.
const uint8_t* ShownBreakpoints(App& app);

}  // namespace setkohod
