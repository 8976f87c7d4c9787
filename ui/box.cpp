/*
 * Draws a window through the console in layers: the blank fill first, then the frame, then the
 * title and buttons over the top edge.
 */
#include "ui/box.h"

#include "console/console.h"

namespace setkohod {

namespace {
void PutAt(Console& con, int x, int y, uint8_t b) {
  ConsoleGoto(con, x, y);
  ConsolePutChar(con, b);
}
}  // namespace

void DrawBox(Console& con, const WindowState& windows, int x, int y, int w, int h, int titleOffset,
             std::string_view title) {
  ConsoleSetBackground(con, windows.BoxColor);
  // Both ends are included, so w = 50 from x = 10 covers 51 columns, 10 to 60.
  for (int col = x; col <= x + w; ++col)
    for (int row = y; row <= y + h; ++row) PutAt(con, col, row, ' ');
  ConsoleSetForeground(con, 15);
  PutAt(con, x, y, 201);
  PutAt(con, x + w, y, 187);
  PutAt(con, x + w, y + h, 188);
  PutAt(con, x, y + h, 200);
  for (int col = x + 1; col <= x + w - 1; ++col) {
    PutAt(con, col, y, 205);
    PutAt(con, col, y + h, 205);
  }
  for (int row = y + 1; row <= y + h - 1; ++row) {
    PutAt(con, x, row, 186);
    PutAt(con, x + w, row, 186);
  }
  ConsoleGoto(con, x + titleOffset, y);
  ConsolePutText(con, title);
  // The strip is nine characters long, so it ends at x + w - 1 and spares the corner.
  ConsoleGoto(con, x + w - 9, y);
  ConsolePutText(con, "[\x19][\x18][X]");
}

}  // namespace setkohod
