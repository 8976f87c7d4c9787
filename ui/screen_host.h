#pragma once
// The run loop's host in the full-screen program: drawing goes to the screen in
// memory, keys come from the console.
#include <optional>
#include <string_view>

#include "console/console.h"
#include "ui/app.h"
#include "ui/display.h"

namespace setkohod {

struct ScreenHost {
  App& app;

  bool KeyPressed() { return ConsoleKeyPressed(app.con); }
  uint8_t ReadKey() { return app.LastKey = ConsoleReadKey(app.con); }
  void Delay(uint16_t ms) { ConsoleDelay(app.con, ms); }
  void DrawField() { setkohod::DrawField(app); }
  void DrawCell(int x, int y) { setkohod::DrawCell(app, x, y); }
  // The run loop calls this with the pointer's cell only.
  void DrawCursorCell(int x, int y) { detail::DrawGridCell(app, x, y, kHighlightBackground); }
  void ShowOutput() { setkohod::ShowOutput(app, app.m.OutputLine); }
  void Printed(std::string_view) {}
  std::optional<uint8_t> ReadNumber();
  std::optional<uint8_t> ReadChar() { return ConsoleReadKey(app.con); }
};

}  // namespace setkohod
