#pragma once
// The grid in rows 1-25, the output line in row 27 inside its frame. The grid's
// yellow foreground is standing: DrawField and ShowOutput set it, single-cell
// drawing uses whatever TextAttr holds. In debugging mode the grid's drawing is given
// the backgrounds of its marked cells (breakpoints, watches; cell by cell as Playfield,
// 0 where plain) to show; in the normal mode none (kNoBreakpoints).
#include <cstdint>

#include "console/console.h"
#include "interpreter/machine.h"
#include "interpreter/text.h"

namespace setkohod {

inline constexpr int kGridColor = 14;
inline constexpr int kHighlightBackground = 6;
inline constexpr int kOutputColor = 10;
inline constexpr int kBreakpointBackground = 4;  // debugging mode only
inline constexpr int kWatchBackground = 5;
inline constexpr int kPausedCursorBackground = 3;
inline constexpr const uint8_t* kNoBreakpoints = nullptr;

void DrawField(Console& con, const Machine& m, const uint8_t* breakpoints);
// In debugging mode: the marked cells (but the pointer's) in their colour, drawn over
// the grid; TextAttr and the cursor are left as they were.
void DrawBreakpoints(Screen& s, const Machine& m, const uint8_t* breakpoints);
void RedrawRect(Console& con, const Machine& m, const uint8_t* breakpoints, int left, int top, int right, int bottom);
// Shows the last 78 bytes of text on the output line; trims m.OutputLine past 90 bytes.
// What the console holds back is drawn first.
void ShowOutput(Console& con, Machine& m, Text text);
// After a run a division by zero ended, the grid back and drawn: its last output and
// why it stopped, on the output line.
void ShowDivisionByZero(Console& con, Machine& m);
// ShowOutput of m.OutputLine in two halves, for a run that draws the line only when it
// is seen: what drawing it leaves (the line trimmed, TextAttr, the cursor), and its
// cells. The line must hold bytes of 32 or more alone, as a run's output does: the
// others act when written.
inline void PlaceOutputLine(Console& con, Machine& m);
void DrawOutputCells(Screen& s, const Text& line);

// A grid byte as it is drawn on its own: a blank for control bytes, so it never acts.
inline ScreenCell GridCell(uint8_t b, uint8_t attr) { return {b < 32 ? uint8_t{' '} : b, attr}; }

// A grid cell drawn in attr, which becomes TextAttr: the byte (a blank for control
// bytes, so it never acts) written straight into the screen and the cursor parked at
// (1, 1), as a move, a write and a move back leave them. (x, y) must be in the grid.
inline void PutGridCell(Screen& s, const uint8_t* field, int x, int y, uint8_t attr) {
  s.textAttr = attr;
  int index = CellIndex(x, y);  // the screen is as wide as the grid
  uint8_t b = field[index];
  uint8_t ch = b < 32 ? uint8_t{' '} : b;
  // As one word made in a register: the compiler otherwise builds the pair through the
  // stack, and reading it back stalls on every "p" a run draws.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  s.cells[index] = __builtin_bit_cast(ScreenCell, static_cast<uint16_t>(ch | attr << 8));
#else
  s.cells[index] = ScreenCell{ch, attr};
#endif
  s.cursorX = 1;
  s.cursorY = 1;
}

namespace detail {
// DrawCell and DrawCursorCell: the background set, the foreground kept.
inline void DrawGridCell(Console& con, const Machine& m, const uint8_t* breakpoints, int x, int y, int background) {
  Screen& s = con.screen;
  if (breakpoints && background == 0 && OnGrid(x, y) && breakpoints[CellIndex(x, y)])
    background = breakpoints[CellIndex(x, y)];
  ScreenSetBackground(s, background);
  // Only grid positions name a cell; the rest draw nothing.
  if (OnGrid(x, y)) {
    PutGridCell(s, m.Playfield.data(), x, y, s.textAttr);
  } else {
    s.cursorX = 1;
    s.cursorY = 1;
  }
}
}  // namespace detail

// One cell without highlight, control bytes as blanks; the cursor is parked at (1, 1).
inline void DrawCell(Console& con, const Machine& m, const uint8_t* breakpoints, int x, int y) {
  detail::DrawGridCell(con, m, breakpoints, x, y, 0);
}

// As DrawCell, highlighted when it is the pointer's cell.
inline void DrawCursorCell(Console& con, const Machine& m, const uint8_t* breakpoints, int x, int y) {
  detail::DrawGridCell(con, m, breakpoints, x, y, x == m.IpX && y == m.IpY ? kHighlightBackground : 0);
}

inline constexpr int kOutputRow = 27;
inline constexpr int kOutputWidth = 78;  // columns 2-79, inside the frame

inline void PlaceOutputLine(Console& con, Machine& m) {
  TrimOutputLine(m.OutputLine);
  // As the 78 writes from column 2 leave them.
  ConsoleSetForeground(con, kOutputColor);
  ConsoleSetBackground(con, 0);
  ConsoleGoto(con, 2 + kOutputWidth, kOutputRow);
  ConsoleSetForeground(con, kGridColor);
}

}  // namespace setkohod
