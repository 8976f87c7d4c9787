#include "ui/display.h"

#include <array>

#include "keys/cp866.h"

namespace setkohod {

void DrawField(Console& con, const Machine& m, const uint8_t* breakpoints) {
  // What a move to each cell, column by column, and a write of its byte there leave, in
  // one pass: bytes are written as they are, but 7, 8, 10 and 13 act instead of showing,
  // and of those only the bell leaves a trace (the others move the cursor, which the
  // last move puts back; a line feed within the grid never scrolls).
  static constexpr auto kActs = [] {
    std::array<bool, 256> acts{};
    acts[7] = acts[8] = acts[10] = acts[13] = true;
    return acts;
  }();
  Screen& s = con.screen;
  ConsoleSetForeground(con, kGridColor);
  ConsoleSetBackground(con, 0);
  const uint8_t plain = s.textAttr;
  for (int i = 0; i < kFieldCells; ++i) {  // the screen is as wide as the grid
    uint8_t b = m.Playfield[i];
    if (!kActs[b])
      s.cells[i] = ScreenCell{b, plain};
    else if (b == 7)
      ++s.bells;
  }
  if (OnGrid(m.IpX, m.IpY)) {
    int pointer = CellIndex(m.IpX, m.IpY);
    ConsoleSetBackground(con, kHighlightBackground);
    if (!kActs[m.Playfield[pointer]]) s.cells[pointer].attr = s.textAttr;
    if (pointer != kFieldCells - 1) ConsoleSetBackground(con, 0);  // (80, 25) is the last cell drawn
  }
  ConsoleGoto(con, 1, 1);
  if (breakpoints) DrawBreakpoints(s, m, breakpoints);
}

void DrawBreakpoints(Screen& s, const Machine& m, const uint8_t* breakpoints) {
  for (int i = 0; i < kFieldCells; ++i) {
    int x = CellX(static_cast<uint32_t>(i)), y = CellY(static_cast<uint32_t>(i));
    if (breakpoints[i] && !(x == m.IpX && y == m.IpY))
      s.cells[i] = GridCell(m.Playfield[i], static_cast<uint8_t>((kGridColor & 0x0F) | breakpoints[i] << 4));
  }
}

void RedrawRect(Console& con, const Machine& m, const uint8_t* breakpoints, int left, int top, int right, int bottom) {
  for (int x = left; x <= right; ++x)
    for (int y = top; y <= bottom; ++y) DrawCell(con, m, breakpoints, x, y);
}

void DrawOutputCells(Screen& s, const Text& line) {
  const auto attr = static_cast<uint8_t>((kOutputColor & 0x0F) | (kOutputColor > 15 ? 0x80 : 0));
  int start = line.size > kOutputWidth ? line.size - kOutputWidth : 0;
  ScreenCell* row = &s.At(2, kOutputRow);
  for (int i = 0; i < kOutputWidth; ++i) {
    int k = start + i;
    row[i] = ScreenCell{k < line.size ? static_cast<uint8_t>(line.bytes[k]) : uint8_t{' '}, attr};
  }
}

void ShowOutput(Console& con, Machine& m, Text text) {
  ConsoleDrawPending(con);
  TrimOutputLine(m.OutputLine);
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

void ShowDivisionByZero(Console& con, Machine& m) {
  static constexpr auto kDivisionByZero = Cp866(" Ошибка: деление на ноль");
  m.OutputLine.Append(kDivisionByZero.view());
  ShowOutput(con, m, m.OutputLine);
}

}  // namespace setkohod
