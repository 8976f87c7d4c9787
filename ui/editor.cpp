#include "ui/editor.h"

#include "debugger/session.h"
#include "edit/edit_session.h"
#include "files/recovery.h"
#include "interpreter/run.h"
#include "keys/cp866.h"
#include "keys/key_codes.h"
#include "ui/debug_editor.h"
#include "ui/debug_keys.h"
#include "ui/debug_panel.h"
#include "ui/debugger.h"
#include "ui/display.h"
#include "ui/driver.h"
#include "ui/editor_status.h"
#include "ui/screen_host.h"

namespace setkohod {

namespace {

constexpr auto kHint = Cp866("F9-Запуск F8-Меню  q,w,e,r,t - регулировать скорость ");
constexpr auto kDebugHint = Cp866("F9-Запуск F8-Меню F1-Клавиши F2-Точка F3-Набл F4-К курсору F7-Шаг F6-Назад");
constexpr auto kDivisionByZero = Cp866(" Ошибка: деление на ноль");

uint8_t Left(uint8_t x) { return x == 1 ? kFieldWidth : x - 1; }
uint8_t Right(uint8_t x) { return x == kFieldWidth ? 1 : x + 1; }

// The editor's screen drawn again whole, after a page over it.
void RedrawEditor(App& app) {
  Console& con = app.con;
  ConsoleSetBackground(con, 0);
  ConsoleClear(con);
  DrawOutputFrame(con);
  DrawField(con, app.m, ShownBreakpoints(app));
  Text hint;
  hint.Append(kDebugHint.view());
  ShowOutput(con, app.m, hint);
  if (app.DebugState().end) DrawDebugPanel(app, app.DebugState(), PanelView{DebugState::Ended, -1, {}});
}

// Tab after a run: the heat map of the run's end, while the grid is the one it ran.
void ToggleHeat(App& app) {
  DebugSession& d = app.DebugState();
  if (!app.HeatView && !d.Recorded(app.m)) return;
  app.HeatView = !app.HeatView;
  if (app.HeatView)
    ShowHeat(app, d.endStep);
  else
    ShowMarks(app);
  DrawDebugEditor(app);
}

// The debugging mode's keys of the editor, a scan code after its 0: true when taken.
bool DebugEditorKey(App& app, uint8_t scan) {
  uint32_t cell = (app.editor.CursorY - 1) * kFieldWidth + (app.editor.CursorX - 1);
  DebugSession& d = app.DebugState();
  switch (scan) {
    case kScanF2:
      d.SetBreakpoint(cell, !d.IsBreakpoint(cell));
      ShowMarks(app);
      return true;
    case kScanF3:
      d.SetWatch(cell, !d.IsWatched(cell));
      ShowMarks(app);
      return true;
    case kScanShiftF2:
      d.ClearBreakpoints();
      ShowMarks(app);
      DrawField(app.con, app.m, ShownBreakpoints(app));
      return true;
    case kScanF4: DebugRunProgram(app, DebugStart::ToCursor); return true;
    case kScanF7: DebugRunProgram(app, DebugStart::Paused); return true;
    case kScanF6:
      // The last run again, a step before its end, while the grid is the one it ran.
      if (d.Recorded(app.m))
        DebugRunProgram(app, DebugStart::Reopen);
      else if (d.end && !app.editor.StatusShown)
        DrawPanelEndedKeys(app, true);
      return true;
    case kScanF1:
      ShowDebugKeys(app.con, app.editor.KeysTop, app.windows);
      RedrawEditor(app);
      return true;
    case kScanF5: return true;  // only while a run is paused
    default: return false;
  }
}

// A Space right after a debugged run ended was meant for the run: it types nothing,
// and the window says why, until any other key.
bool SpaceAfterRun(App& app, Key key) {
  if (!app.editor.RunJustEnded) return false;
  if (key.extended || key.code != kKeySpace) {
    app.editor.RunJustEnded = false;
    return false;
  }
  EditSession& s = app.EditState();
  s.Say(EditNote::SpaceAfterRun);
  if (app.editor.StatusShown)
    DrawDebugEditor(app);
  else if (app.DebugState().end)
    DrawPanelNote(app, EditNoteText(EditNote::SpaceAfterRun));  // the panel stays the run's
  return true;
}

void Run(App& app) {
  if (app.Debug) {
    DebugRunProgram(app, DebugStart::Go);
    return;
  }
  ScreenHost host{app};
  // The backup holds the user's program before a recovery file would look there.
  SaveBackup(app.m);
  RunOutcome outcome;
  {
    RecoveryRun during;
    outcome = RunProgram(app.m, host);
  }
  if (outcome.end == RunEnd::DivisionByZero) {
    // The grid is back and drawn; the user sees the last output and why the run stopped.
    app.m.OutputLine.Append(kDivisionByZero.view());
    ShowOutput(app.con, app.m, app.m.OutputLine);
  }
}

}  // namespace

std::optional<uint8_t> ScreenHost::ReadNumber() {
  // Every ask reads in the same place at the right end of the output line, between the
  // output and the frame, and leaves it blank.
  constexpr int kAnswerColumn = 75;
  constexpr int kAnswerWidth = 5;
  Console& con = app.con;
  DrawOutput();  // the field is typed over the line
  for (;;) {
    ConsoleGoto(con, kAnswerColumn, kOutputRow);
    std::optional<std::string> line = ConsoleReadField(con, kAnswerWidth, answerFilter, &leftBy);
    ConsoleGoto(con, kAnswerColumn, kOutputRow);
    ConsolePutText(con, "     ");
    // Esc on an empty answer: the run ends as Esc ends it while running. So does a key
    // the filter leaves on; the caller knows it by leftBy.
    if (!line) return std::nullopt;
    bool blank = false;
    std::optional<int32_t> value = ParseIntegerLine(*line, blank);
    if (value) {
      ConsoleNewLine(con);
      ConsoleSetForeground(con, kGridColor);
      Sync();
      return static_cast<uint8_t>(static_cast<uint32_t>(*value) & 0xFF);
    }
    // An empty answer or one that is no number: asked again.
  }
}

void EditField(App& app) {
  Console& con = app.con;
  Machine& m = app.m;
  EditorState& e = app.editor;
  const uint8_t* breakpoints = ShownBreakpoints(app);
  DrawField(con, m, breakpoints);
  ShowOutput(con, m, [&app] {
    Text t;
    t.Append(app.Debug ? kDebugHint.view() : kHint.view());
    return t;
  }());
  if (app.Debug) DrawDebugEditor(app);
  for (;;) {
    DrawCursorCell(con, m, breakpoints, m.IpX, m.IpY);
    // The terminal gives the modified arrows and pastes only while the editor waits.
    if (app.Debug) con.backend.EditorKeys(true);
    Key key = ConsoleReadWholeKey(con);
    e.LastKey = key.code;
    if (app.Debug && SpaceAfterRun(app, key)) continue;
    if (app.Debug && !key.extended && key.code == kKeyTab) {
      ToggleHeat(app);
      continue;
    }
    if (app.Debug && DebugEditKey(app, key)) {
      DrawDebugEditor(app);
      continue;
    }
    if (app.Debug) con.backend.EditorKeys(false);
    if (app.Debug && key.extended && DebugEditorKey(app, key.code)) {
      DrawCell(con, m, breakpoints, m.IpX, m.IpY);
      m.IpX = e.CursorX;
      m.IpY = e.CursorY;
      continue;
    }
    switch (e.LastKey) {
      case kScanF8: return;                                                              // F8, B
      case kScanLeft: e.CursorX = Left(e.CursorX); break;                                // Left, K
      case kScanRight: e.CursorX = Right(e.CursorX); break;                              // Right, M
      case kScanUp: e.CursorY = e.CursorY == 1 ? kFieldHeight : e.CursorY - 1; break;    // Up, H
      case kScanDown: e.CursorY = e.CursorY == kFieldHeight ? 1 : e.CursorY + 1; break;  // Down, P
      case kScanF9: Run(app); break;                                                     // F9, C
      case kKeyBackspace:  // clears the cell under the cursor, then moves left
        m.Cell(e.CursorX, e.CursorY) = 0;
        e.CursorX = Left(e.CursorX);
        break;
      default:
        if (e.LastKey >= 32) {
          m.Cell(e.CursorX, e.CursorY) = e.LastKey;
          e.CursorX = Right(e.CursorX);
        }
        break;
    }
    DrawCell(con, m, breakpoints, m.IpX, m.IpY);
    m.IpX = e.CursorX;
    m.IpY = e.CursorY;
    if (app.Debug) DrawDebugEditor(app);  // after a run: the selection and the status again
  }
}

}  // namespace setkohod
