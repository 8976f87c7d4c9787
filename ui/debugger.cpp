#include "ui/debugger.h"

#include <memory>
#include <optional>

#include "debugger/debug_run.h"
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
  DebugScreenHost(ScreenHost& screen, const DebugRun& d) : screen_(screen), d_(d) {}

  void DrawField() { screen_.DrawField(); }
  void DrawCell(int x, int y) {
    if (d_.breakpoints[(y - 1) * kFieldWidth + (x - 1)])
      screen_.DrawCellOn(x, y, kBreakpointBackground);
    else
      screen_.DrawCell(x, y);
  }
  void DrawCursorCell(int x, int y) { screen_.DrawCursorCell(x, y); }
  void ShowOutput() { screen_.ShowOutput(); }
  void Printed(std::string_view bytes) { screen_.Printed(bytes); }
  bool KeyWaiting() { return screen_.KeyWaiting(); }
  bool PollKeys() {
    Panel(DebugState::Running);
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
  const DebugRun& d_;
};
static_assert(InteractiveHost<DebugScreenHost>);

void ToggleBreakpoint(App& app, DebugRun& d, uint32_t cell) {
  bool on = !d.breakpoints[cell];
  d.SetBreakpoint(cell, on);
  app.Breakpoints[cell] = on;
}

}  // namespace

void DebugRunProgram(App& app, DebugStart how) {
  Machine& m = app.m;
  // The backup holds the user's program before a recovery file would look there.
  SaveBackup(m);
  RecoveryRun during;
  ScreenHost screen{app};
  auto d = std::make_unique<DebugRun>(m);
  d->breakpoints = app.Breakpoints;
  DebugScreenHost view{screen, *d};
  RecordingHost<DebugScreenHost> host{view, *d};
  DebugBegin(*d, host);
  bool paused = how == DebugStart::Paused;
  int32_t target = how == DebugStart::ToCursor ? (app.editor.CursorY - 1) * kFieldWidth + (app.editor.CursorX - 1) : -1;
  std::optional<RunEnd> end;
  bool extended = false;  // the last code was the 0 before a scan code
  while (!end) {
    if (!paused) {
      end = DebugGo(*d, host, kNoStepLimit, target).end;
      target = -1;
      paused = true;
      continue;
    }
    view.Panel(DebugState::Paused);
    uint8_t key = host.ReadKey();
    if (extended) {
      extended = false;
      switch (key) {
        case kScanF7: end = DebugGo(*d, host, 1, -1, false).end; break;
        case kScanF6:
          if (d->step > 0) DebugSeek(*d, host, d->step - 1);
          break;
        case kScanF5: DebugSeek(*d, host, PreviousBreak(*d)); break;
        case kScanF2:
          ToggleBreakpoint(app, *d, IpCell(m));
          host.DrawCursorCell(m.IpX, m.IpY);
          break;
        default:
          if (!TakeRunKey(m, key)) end = RunEnd::Stopped;  // as any run takes a scan code
          break;
      }
      continue;
    }
    if (key == kExtendedKey)
      extended = true;
    else if (key == kKeySpace)
      paused = false;
    else if (!TakeRunKey(m, key))
      end = RunEnd::Stopped;
  }
  view.Panel(DebugState::Ended);
  EndRun(m, host);
  if (*end == RunEnd::DivisionByZero) {
    m.OutputLine.Append(kDivisionByZero.view());
    ShowOutput(app.con, m, m.OutputLine);
  }
}

}  // namespace setkohod
