#pragma once
// Everything the full-screen program keeps, held by the entry point: the console, the
// machine, the state each screen owns (the editor's, the help viewer's, the windows')
// and debugging mode's. A screen's functions take their own part; only what spans the
// program (the driver, the editor that runs programs, the run's host) takes the App.
#include <array>
#include <cstdint>
#include <memory>

#include "console/console.h"
#include "interpreter/machine.h"
#include "ui/box.h"
#include "ui/editor.h"
#include "ui/help.h"

namespace setkohod {

class DebugSession;
class HeatCounts;
class EditSession;

struct App {
  explicit App(Console& c);
  ~App();

  Console& con;
  Machine m;
  EditorState editor;
  HelpState help;
  WindowState windows;
  // Debugging mode (setkohod --debug), and its session (the breakpoints, the recording
  // of a run), made when it is first needed.
  bool Debug = false;
  std::unique_ptr<DebugSession> Session;
  DebugSession& DebugState();
  bool IsBreakpoint(int cell) const;
  // The backgrounds of the grid's marked cells in debugging mode (breakpoints,
  // watches), cell by cell as Playfield, 0 where a cell is plain; see ShowMarks.
  std::array<uint8_t, kFieldCells> CellColors{};
  // Debugging mode's editing: the undo history, the selection, the block copied.
  std::unique_ptr<EditSession> Edits;
  EditSession& EditState();
  // Debugging mode's heat map (Tab): the grid coloured by how many times each cell has
  // executed up to the step shown, HeatCounts of them; see ShowHeat.
  bool HeatView = false;
  std::array<uint64_t, kFieldCells> Heat{};
  std::unique_ptr<HeatCounts> HeatReplay;
};

// The backgrounds the grid shows, cell by cell as Playfield: debugging mode's (its
// session made if need be), none in the normal mode.
const uint8_t* ShownBreakpoints(App& app);
// Debugging mode: CellColors made again from the session's breakpoints and watches, or
// in the heat map from Heat.
void ShowMarks(App& app);
// The heat map at a step of the session's run: Heat counted and CellColors made.
void ShowHeat(App& app, uint64_t step);
// The heat map's background for a cell that executed count times (its byte b).
uint8_t HeatColor(uint64_t count, uint8_t b);

}  // namespace setkohod
