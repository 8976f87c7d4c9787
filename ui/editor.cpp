#include "ui/editor.h"

#include "edit/edit_session.h"
#include "files/recovery.h"
#include "interpreter/run.h"
#include "keys/cp866.h"
#include "keys/key_codes.h"
#include "ui/debug_editor.h"
#include "ui/debug_keys.h"
#include "ui/debug_mode.h"
#include "ui/debug_panel.h"
#include "ui/debugger.h"
#include "ui/display.h"
#include "ui/driver.h"
#include "ui/editor_status.h"
#include "ui/key_result.h"
#include "ui/screen_host.h"

namespace setkohod {

namespace {

constexpr auto kHint = Cp866("F9-Запуск F8-Меню  q,w,e,r,t - регулировать скорость ");
constexpr auto kDebugHint = Cp866("F9-Запуск F8-Меню F1-Клавиши F2-Точка F3-Набл F4-К курсору F7-Шаг F6-Назад");

uint8_t Left(uint8_t x) { return x == 1 ? kFieldWidth : x - 1; }
uint8_t Right(uint8_t x) { return x == kFieldWidth ? 1 : x + 1; }

uint32_t CursorCell(const EditorState& e) { return static_cast<uint32_t>(CellIndex(e.CursorX, e.CursorY)); }

// The editor's screen drawn again whole, after a page over it.
void RedrawEditor(App& app, DebugMode& mode) {
  Console& con = app.con;
  ConsoleSetBackground(con, 0);
  ConsoleClear(con);
  DrawOutputFrame(con);
  DrawField(con, app.m, ShownBreakpoints(app));
  Text hint;
  hint.Append(kDebugHint.view());
  ShowOutput(con, app.m, hint);
  if (mode.Session.End()) DrawDebugPanel(con.screen, app.windows, mode, PanelView{DebugState::Ended, -1, {}});
}

// Tab after a run: the heat map of the run's end, while the grid is the one it ran.
KeyResult ToggleHeat(App& app, DebugMode& mode) {
  Timeline& t = mode.Session;
  if (!mode.HeatView && !t.Recorded(app.m)) return KeyResult::Handled;
  mode.HeatView = !mode.HeatView;
  if (mode.HeatView)
    ShowHeat(mode, t.EndStep());
  else
    ShowMarks(mode);
  DrawDebugEditor(app);
  return KeyResult::Handled;
}

// The debugging mode's function keys of the editor, a scan code after its 0; the
// pointer's highlight then goes to the cursor as after any key of the editor.
KeyResult FunctionKey(App& app, DebugMode& mode, uint8_t scan) {
  Machine& m = app.m;
  switch (KeyResult marked = MarkKey(mode, scan, CursorCell(app.editor))) {
    case KeyResult::Ignored: break;
    case KeyResult::Redraw: DrawField(app.con, m, ShownBreakpoints(app)); [[fallthrough]];
    default: return marked;
  }
  switch (scan) {
    case kScanF4: DebugRunProgram(app, DebugStart::ToCursor); break;
    case kScanF7: DebugRunProgram(app, DebugStart::Paused); break;
    case kScanF6:
      // The last run again, a step before its end, while the grid is the one it ran.
      if (mode.Session.Recorded(m))
        DebugRunProgram(app, DebugStart::Reopen);
      else if (mode.Session.End() && !mode.StatusShown)
        DrawPanelEndedKeys(app.con.screen, app.windows, mode, true);
      break;
    case kScanF1:
      ShowDebugKeys(app.con, mode.KeysTop, app.windows);
      RedrawEditor(app, mode);
      break;
    case kScanF5: break;  // only while a run is paused
    default: return KeyResult::Ignored;
  }
  return KeyResult::Handled;
}

// A Space right after a debugged run ended was meant for the run: it types nothing,
// and the window says why, until any other key.
KeyResult SpaceAfterRun(App& app, DebugMode& mode, Key key) {
  if (!mode.RunJustEnded) return KeyResult::Ignored;
  if (key.extended || key.code != kKeySpace) {
    mode.RunJustEnded = false;
    return KeyResult::Ignored;
  }
  mode.Edits.Say(EditNote::SpaceAfterRun);
  if (mode.StatusShown)
    DrawDebugEditor(app);
  else if (mode.Session.End())
    DrawPanelNote(app.con.screen, app.windows, EditNoteText(EditNote::SpaceAfterRun));  // the panel stays the run's
  return KeyResult::Handled;
}

// Debugging mode's keys in the editor, before the plain editor's. Redraw: the editor's
// own drawing of debugging mode is due.
KeyResult DebugModeKey(App& app, Key key) {
  DebugMode& mode = app.Debugging();
  if (SpaceAfterRun(app, mode, key) == KeyResult::Handled) return KeyResult::Handled;
  if (!key.extended && key.code == kKeyTab) return ToggleHeat(app, mode);
  if (DebugEditKey(app, key)) return KeyResult::Redraw;
  app.con.backend.EditorKeys(false);
  if (!key.extended) return KeyResult::Ignored;
  KeyResult r = FunctionKey(app, mode, key.code);
  if (r == KeyResult::Ignored) return r;
  Machine& m = app.m;
  DrawCell(app.con, m, ShownBreakpoints(app), m.IpX, m.IpY);
  m.IpX = app.editor.CursorX;
  m.IpY = app.editor.CursorY;
  return KeyResult::Handled;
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
  // The grid is back and drawn; the user sees the last output and why the run stopped.
  if (outcome.end == RunEnd::DivisionByZero) ShowDivisionByZero(app.con, app.m);
}

// The plain editor's keys, the normal mode's all: the arrows, Backspace, F9 and any
// byte typed. Leave on F8.
KeyResult PlainKey(App& app) {
  Machine& m = app.m;
  EditorState& e = app.editor;
  switch (e.LastKey) {
    case kScanF8: return KeyResult::Leave;                                             // F8, B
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
  return KeyResult::Handled;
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
    if (app.Debug) {
      KeyResult r = DebugModeKey(app, key);
      if (r == KeyResult::Redraw) DrawDebugEditor(app);
      if (r != KeyResult::Ignored) continue;
    }
    if (PlainKey(app) == KeyResult::Leave) return;
    DrawCell(con, m, breakpoints, m.IpX, m.IpY);
    m.IpX = e.CursorX;
    m.IpY = e.CursorY;
    if (app.Debug) DrawDebugEditor(app);  // after a run: the selection and the status again
  }
}

}  // namespace setkohod
