/*
 * Makes debugging mode's session and edit history on first use, and turns either marks or
 * execution counts into the one colour array the grid is drawn with.
 */
#include "ui/app.h"

#include "debugger/heat.h"
#include "debugger/session.h"
#include "edit/edit_session.h"
#include "ui/display.h"

namespace setkohod {

App::App(Console& c) : con(c) {}
// Defined here, where the three types behind the unique_ptr members are complete; app.h only
// declares them.
App::~App() = default;

DebugSession& App::DebugState() {
  if (!Session) Session = std::make_unique<DebugSession>(m);
  return *Session;
}

EditSession& App::EditState() {
  if (!Edits) Edits = std::make_unique<EditSession>();
  return *Edits;
}

bool App::IsBreakpoint(int cell) const { return Session && Session->IsBreakpoint(static_cast<uint32_t>(cell)); }

const uint8_t* ShownBreakpoints(App& app) {
  if (!app.Debug) return nullptr;
  app.DebugState();
  return app.CellColors.data();
}

uint8_t HeatColor(uint64_t count, uint8_t b) {
  // A count of 99 gives 2 and 100 gives 5; a blank cell that never ran stays 0.
  if (count == 0) return b > ' ' ? 1 : 0;  // code never executed: blue
  if (count < 100) return 2;               // green
  if (count < 10000) return 5;             // magenta
  if (count < 1000000) return 4;           // red
  return 7;                                // grey
}

void ShowHeat(App& app, uint64_t step) {
  if (!app.HeatReplay) app.HeatReplay = std::make_unique<HeatCounts>();
  // With HeatView set, ShowMarks colours from Heat, so the counts have to be filled before it
  // runs.
  app.Heat = app.HeatReplay->At(app.DebugState(), step);
  ShowMarks(app);
}

void ShowMarks(App& app) {
  if (app.HeatView) {
    for (int i = 0; i < kFieldCells; ++i) app.CellColors[i] = HeatColor(app.Heat[i], app.m.Playfield[i]);
    return;
  }
  const uint8_t* marks = app.DebugState().Marks();
  // A cell with both marks shows as a breakpoint.
  for (int i = 0; i < kFieldCells; ++i)
    app.CellColors[i] = marks[i] & DebugSession::kBreakpoint ? kBreakpointBackground
                        : marks[i] & DebugSession::kWatch    ? kWatchBackground
                                                             : 0;
}

}  // namespace setkohod
