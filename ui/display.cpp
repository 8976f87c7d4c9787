#include "ui/display.h"

namespace setkohod {

void DrawField(App& app) {
  Console& con = app.con;
  ConsoleSetForeground(con, kGridColor);
  for (int x = 1; x <= kFieldWidth; ++x)
    for (int y = 1; y <= kFieldHeight; ++y) {
      ConsoleSetBackground(con, x == app.m.IpX && y == app.m.IpY ? kHighlightBackground : 0);
      ConsoleGoto(con, x, y);
      // Bytes are written as they are: 7, 8, 10 and 13 act instead of showing.
      ConsolePutChar(con, app.m.Cell(x, y));
    }
  ConsoleGoto(con, 1, 1);
  if (app.Debug) DrawBreakpoints(app);
}

void DrawBreakpoints(App& app) {
  Screen& s = app.con.screen;
  uint8_t attr = static_cast<uint8_t>((kGridColor & 0x0F) | kBreakpointBackground << 4);
  for (int i = 0; i < kFieldCells; ++i) {
    int x = i % kFieldWidth + 1, y = i / kFieldWidth + 1;
    if (app.Breakpoints[i] && !(x == app.m.IpX && y == app.m.IpY)) s.cells[i] = GridCell(app.m.Playfield[i], attr);
  }
}

void RedrawRect(App& app, int left, int top, int right, int bottom) {
  for (int x = left; x <= right; ++x)
    for (int y = top; y <= bottom; ++y) DrawCell(app, x, y);
}

void ShowOutput(App& app, Text text) {
  TrimOutputLine(app.m.OutputLine);
  Console& con = app.con;
  ConsoleSetForeground(con, kOutputColor);
  ConsoleSetBackground(con, 0);
  ConsoleGoto(con, 2, 27);
  constexpr int kWidth = 78;
  int start = text.size > kWidth ? text.size - kWidth : 0;
  for (int i = 0; i < kWidth; ++i) {
    int k = start + i;
    ConsolePutChar(con, k < text.size ? static_cast<uint8_t>(text.bytes[k]) : ' ');
  }
  ConsoleSetForeground(con, kGridColor);
}

}  // namespace setkohod
