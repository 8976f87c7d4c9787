#include "ui/debugger.h"

#include <memory>
#include <optional>

#include "console/key.h"
#include "debugger/break_search.h"
#include "debugger/session.h"
#include "files/recovery.h"
#include "keys/cp866.h"
#include "keys/key_codes.h"
#include "ui/debug_panel.h"
#include "ui/display.h"
#include "ui/screen_host.h"

namespace setkohod {

namespace {

constexpr auto kDivisionByZero = Cp866(" Ошибка: деление на ноль");

// The screen's host with the debugger's looks: breakpoints in their colour, and the
// panel drawn before every frame can be shown.
class DebugScreenHost {
 public:
  DebugScreenHost(ScreenHost& screen, const DebugSession& d) : screen_(screen), d_(d) {}

  void DrawField() { screen_.DrawField(); }
  void DrawCell(int x, int y) {
    if (d_.IsBreakpoint(static_cast<uint32_t>((y - 1) * kFieldWidth + (x - 1))))
      screen_.DrawCellOn(x, y, kBreakpointBackground);
    else
      screen_.DrawCell(x, y);
  }
  void DrawCursorCell(int x, int y) { screen_.DrawCursorCell(x, y); }
  void ShowOutput() { screen_.ShowOutput(); }
  void Printed(std::string_view bytes) { screen_.Printed(bytes); }
  bool KeyWaiting() { return screen_.KeyWaiting(); }
  bool PollKeys() {
    // Looks come a thousand times a second; the panel is drawn for the frames alone.
    if (ConsoleFrameDue(screen_.app.con)) Panel(DebugState::Running);
    return screen_.PollKeys();
  }
  int PollEvery() { return screen_.PollEvery(); }
  uint8_t ReadKey() { return screen_.ReadKey(); }
  void Delay(uint16_t ms) {
    Panel(DebugState::Running);
    screen_.Delay(ms);
  }
  std::optional<uint8_t> ReadNumber() {
    Panel(DebugState::Running);
    return screen_.ReadNumber();
  }
  std::optional<uint8_t> ReadChar() {
    Panel(DebugState::Running);
    return screen_.ReadChar();
  }
  void Panel(DebugState state) { DrawDebugPanel(screen_.app, d_, state); }

 private:
  ScreenHost& screen_;
  const DebugSession& d_;
};
static_assert(InteractiveHost<DebugScreenHost>);

void ToggleBreakpoint(DebugSession& d, uint32_t cell) { d.SetBreakpoint(cell, !d.IsBreakpoint(cell)); }

}  // namespace

void DebugRunProgram(App& app, DebugStart how) {
  Machine& m = app.m;
  // The backup holds the user's program before a recovery file would look there.
  SaveBackup(m);
  RecoveryRun during;
  ScreenHost screen{app};
  DebugSession* d = &app.DebugState();
  DebugScreenHost view{screen, *d};
  RecordingHost<DebugScreenHost> host{view, *d};
  DebugBegin(*d, host);
  bool paused = how == DebugStart::Paused;
  int32_t target = how == DebugStart::ToCursor ? (app.editor.CursorY - 1) * kFieldWidth + (app.editor.CursorX - 1) : -1;
  std::optional<RunEnd> end;
  while (!end) {
    if (!paused) {
      end = DebugGo(*d, host, kNoStepLimit, target).end;
      target = -1;
      paused = true;
      continue;
    }
    view.Panel(DebugState::Paused);
    Key key = ConsoleReadWholeKey(app.con);
    app.editor.LastKey = key.code;
    if (key.extended) {
      switch (key.code) {
        case kScanF7: end = DebugGo(*d, host, 1, -1, false).end; break;
        case kScanF6:
          if (d->step > 0) DebugSeek(*d, host, d->step - 1);
          break;
        case kScanF5: DebugSeek(*d, host, PreviousBreak(*d)); break;
        case kScanF2:
          ToggleBreakpoint(*d, IpCell(m));
          host.DrawCursorCell(m.IpX, m.IpY);
          break;
        default:
          if (!TakeRunKey(m, key.code)) end = RunEnd::Stopped;  // as any run takes a scan code
          break;
      }
    } else if (key.code == kKeySpace) {
      paused = false;
    } else if (!TakeRunKey(m, key.code)) {
      end = RunEnd::Stopped;
    }
  }
  view.Panel(DebugState::Ended);
  EndRun(m, host);
  if (*end == RunEnd::DivisionByZero) {
    m.OutputLine.Append(kDivisionByZero.view());
    ShowOutput(app.con, m, m.OutputLine);
  }
}

}  // namespace setkohod
