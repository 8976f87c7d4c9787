/*
 * Chooses the background of each grid cell and keeps it in step with the marks and the heat map.
 * MarkKey changes the timeline's marks and ShowHeat the counts, and both end in ShowMarks, which
 * makes Colours again from whichever view is on.
 */
#include "ui/debug_mode.h"

#include "keys/key_codes.h"
#include "ui/display.h"

namespace setkohod {

uint8_t HeatColor(uint64_t count, uint8_t b) {
  if (count == 0) return b > ' ' ? 1 : 0;  // code never executed: blue
  if (count < 100) return 2;               // green
  if (count < 10000) return 5;             // magenta
  if (count < 1000000) return 4;           // red
  return 7;                                // grey
}

// HeatView is left as it is: while it is off, the counts move to step but the colours still come
// from the marks.
void ShowHeat(DebugMode& d, uint64_t step) {
  if (!d.heat_) d.heat_ = std::make_unique<ExecutionCounts>();
  d.heat_->At(d.Session, step);
  ShowMarks(d);
}

void ShowMarks(DebugMode& d) {
  if (d.HeatView)
    d.Colours.OfCounts(d.HeatCounts(), d.Session.Current().Playfield, HeatColor);
  else
    d.Colours.OfMarks(d.Session.Marks(), kBreakpointBackground, kWatchBackground);
}

KeyResult MarkKey(DebugMode& d, uint8_t scan, uint32_t cell) {
  Timeline& t = d.Session;
  switch (scan) {
    case kScanF2: t.SetBreakpoint(cell, !t.Marks().IsBreakpoint(cell)); break;
    case kScanF3: t.SetWatch(cell, !t.Marks().IsWatched(cell)); break;
    case kScanShiftF2:
      t.ClearMarks();
      ShowMarks(d);
      return KeyResult::Redraw;
    default: return KeyResult::Ignored;
  }
  ShowMarks(d);
  return KeyResult::Handled;
}

}  // namespace setkohod
