/*
 * Checks the drawing functions on a scripted screen. Each test sets up cells and the pointer in
 * app.m, calls one or more draw functions on app.con, then reads bytes, attributes, cursor and
 * bell count back through the harness. Coordinates are column then row, counted from 1, and AttrOf
 * takes the foreground before the background.
 */
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "ui/display.h"

namespace setkohod {
namespace {

using testing::AttrOf;
using testing::Harness;

TEST(Display, DrawFieldColoursCellsAndLetsControlBytesAct) {
  Harness h;
  App& app = *h.app;
  app.m.IpX = 5;
  app.m.IpY = 2;
  app.m.Cell(1, 1) = 1;
  app.m.Cell(2, 1) = 10;
  app.m.Cell(3, 1) = 13;
  app.m.Cell(4, 1) = 7;
  app.m.Cell(5, 1) = 0;
  app.m.Cell(6, 1) = 0xE0;
  app.m.Cell(80, 7) = 8;
  app.m.Cell(80, 25) = 10;
  // The letters have to go on after the clear and before DrawField: one that survives proves that
  // the control byte in its cell wrote nothing there.
  ConsoleClear(app.con);
  ConsoleGoto(app.con, 2, 1);
  ConsolePutText(app.con, "MN");  // what the screen showed there before
  ConsoleGoto(app.con, 80, 7);
  ConsolePutText(app.con, "O");
  ConsoleGoto(app.con, 80, 25);
  ConsolePutText(app.con, "P");
  DrawField(app.con, app.m, kNoBreakpoints);
  EXPECT_EQ(h.Byte(1, 1), 1);    // drawn as its glyph
  EXPECT_EQ(h.Byte(2, 1), 'M');  // 8, 10 and 13 act instead of showing
  EXPECT_EQ(h.Byte(3, 1), 'N');
  EXPECT_EQ(h.Byte(80, 7), 'O');
  EXPECT_EQ(h.Byte(80, 25), 'P');
  EXPECT_EQ(h.Byte(5, 1), 0);
  EXPECT_EQ(h.Byte(6, 1), 0xE0);
  EXPECT_EQ(h.screen().bells, 1u);
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) {
      if ((x >= 2 && x <= 4 && y == 1) || (x == 80 && (y == 7 || y == 25))) continue;  // the bytes that acted
      ASSERT_EQ(h.Attr(x, y), x == 5 && y == 2 ? AttrOf(14, 6) : AttrOf(14, 0)) << x << "," << y;
    }
  EXPECT_EQ(h.screen().cursorX, 1);
  EXPECT_EQ(h.screen().cursorY, 1);
  EXPECT_EQ(h.screen().textAttr, AttrOf(14, 0));
  DrawField(app.con, app.m, kNoBreakpoints);
  EXPECT_EQ(h.screen().bells, 2u);  // the bell rings on every DrawField

  // With the pointer on the last cell, the highlight is the last colour set and stays as the text
  // attribute; above, with the pointer at (5, 2), plain cells followed and put background 0 back.
  app.m.IpX = 80;
  app.m.IpY = 25;
  DrawField(app.con, app.m, kNoBreakpoints);
  EXPECT_EQ(h.screen().textAttr, AttrOf(14, 6));
}

// Byte 1, which DrawField shows as a glyph, comes out as a space when its cell is drawn singly.
TEST(Display, SingleCellsBlankControlBytesAndKeepTheForeground) {
  Harness h;
  App& app = *h.app;
  app.m.IpX = 3;
  app.m.IpY = 3;
  app.m.Cell(3, 3) = 1;
  app.m.Cell(4, 3) = 'z';
  ConsoleSetForeground(app.con, 15);
  DrawCursorCell(app.con, app.m, kNoBreakpoints, 3, 3);
  EXPECT_EQ(h.Byte(3, 3), ' ');
  EXPECT_EQ(h.Attr(3, 3), AttrOf(15, 6));
  DrawCursorCell(app.con, app.m, kNoBreakpoints, 4, 3);  // not the pointer's cell: no highlight
  EXPECT_EQ(h.Byte(4, 3), 'z');
  EXPECT_EQ(h.Attr(4, 3), AttrOf(15, 0));
  // DrawCell ignores the pointer, so this takes the highlight off cell (3, 3).
  DrawCell(app.con, app.m, kNoBreakpoints, 3, 3);
  EXPECT_EQ(h.Attr(3, 3), AttrOf(15, 0));

  Screen before = h.screen();
  // One step past each edge. Nothing may be drawn, yet the cursor still goes home and the
  // background returns to 0; setting it to 6 first makes that reset visible.
  for (auto [x, y] : {std::pair{81, 5}, {5, 26}, {0, 5}, {5, 0}}) {
    ConsoleSetBackground(app.con, 6);
    DrawCell(app.con, app.m, kNoBreakpoints, x, y);
    EXPECT_EQ(h.screen().cursorX, 1);
    EXPECT_EQ(h.screen().cursorY, 1);
    EXPECT_EQ(h.screen().textAttr, AttrOf(15, 0));
  }
  EXPECT_EQ(h.screen().cells, before.cells);
}

TEST(Display, RedrawRectGoesColumnByColumn) {
  Harness h;
  App& app = *h.app;
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) app.m.Cell(x, y) = '#';
  ConsoleClear(app.con);
  RedrawRect(app.con, app.m, kNoBreakpoints, 10, 10, 16, 14);
  int drawn = 0;
  for (int y = 1; y <= 50; ++y)
    for (int x = 1; x <= 80; ++x) drawn += h.Byte(x, y) == '#';
  // Both corners are included: columns 10 to 16 by rows 10 to 14 is 7 * 5 = 35.
  EXPECT_EQ(drawn, 35);
  EXPECT_EQ(h.Byte(10, 10), '#');
  EXPECT_EQ(h.Byte(16, 14), '#');
  Screen before = h.screen();
  ConsoleSetBackground(app.con, 3);
  uint8_t attr = h.screen().textAttr;
  // The left column 5 lies past the right column 4, so the rectangle is empty and even the text
  // attribute must stay as it was.
  RedrawRect(app.con, app.m, kNoBreakpoints, 5, 1, 4, 1);
  EXPECT_EQ(h.screen().cells, before.cells);
  EXPECT_EQ(h.screen().textAttr, attr);
}

TEST(Display, ShowOutputTrimsAndShowsTheLast78Bytes) {
  // Up to 90 bytes stay whole; a longer line is cut to its last 79, so 91 bytes lose the first 12.
  // The screen row holds only 78, one less than a trimmed line.
  struct {
    int length;
    int keptInOutputLine;
  } cases[] = {{0, 0}, {78, 78}, {79, 79}, {90, 90}, {91, 79}, {200, 79}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    Harness h;
    App& app = *h.app;
    std::string text;
    // Neighbouring characters differ, so a window shifted by one byte would fail the comparison.
    for (int i = 0; i < c.length; ++i) text += static_cast<char>('!' + i % 90);
    app.m.OutputLine.Append(text);
    ShowOutput(app.con, app.m, app.m.OutputLine);
    EXPECT_EQ(app.m.OutputLine.size, c.keptInOutputLine);
    EXPECT_EQ(std::string(app.m.OutputLine.view()), text.substr(text.size() - c.keptInOutputLine));
    std::string shown = text.size() > 78 ? text.substr(text.size() - 78) : text + std::string(78 - text.size(), ' ');
    EXPECT_EQ(h.Row(27, 2, 79), shown);
    for (int x = 2; x <= 79; ++x) ASSERT_EQ(h.Attr(x, 27), AttrOf(10, 0));
    EXPECT_EQ(h.screen().textAttr, AttrOf(14, 0));
    EXPECT_EQ(h.screen().cursorX, 80);
    EXPECT_EQ(h.screen().cursorY, 27);
  }
}

}  // namespace
}  // namespace setkohod
