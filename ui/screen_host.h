#pragma once
// The run loop's host in the full-screen program: drawing goes to the screen in
// memory, keys come from the console.
#include <optional>
#include <string_view>

#include "console/console.h"
#include "interpreter/run.h"
#include "ui/app.h"
#include "ui/display.h"

namespace setkohod {

struct ScreenHost {
  static constexpr bool kInteractive = true;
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

// One copy of the full-screen run loop, made in the editor: its label tables must not
// be merged away between translation units.
extern template RunOutcome detail::Run<ScreenHost, false>(Machine&, ScreenHost&, uint64_t);
extern template RunOutcome detail::Run<ScreenHost, true>(Machine&, ScreenHost&, uint64_t);

}  // namespace setkohod
