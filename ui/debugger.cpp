#include "ui/debugger.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/key.h"
#include "debugger/break_search.h"
#include "debugger/session.h"
#include "debugger/write_search.h"
#include "files/recovery.h"
#include "keys/cp866.h"
#include "keys/key_codes.h"
#include "ui/debug_keys.h"
#include "ui/debug_panel.h"
#include "ui/display.h"
#include "ui/screen_host.h"

namespace setkohod {

namespace {

constexpr auto kDivisionByZero = Cp866(" Ошибка: деление на ноль");
constexpr auto kNeverWritten = Cp866(" в этом запуске не записывалась");
constexpr auto kNotYetWritten = Cp866(" до этого шага не записывалась (записана позже)");
constexpr auto kAskStep = Cp866("К шагу: ");
constexpr auto kNoSuchStep = Cp866("Нет такого шага: нужно число от 0, или +число, -число");

// Why an input wait was left unanswered, in debugging mode.
enum class LeftInput : uint8_t { None, Back, Pause };

// At an input wait: F6 leaves it a step back, Space leaves it paused; other extended keys
// are never part of an answer.
FieldKey AnswerKey(Key key) {
  if (key.extended) return key.code == kScanF6 ? FieldKey::Leave : FieldKey::Drop;
  return key.code == kKeySpace ? FieldKey::Leave : FieldKey::Edit;
}

// The screen's host with the debugger's looks: marked cells in their colour, the panel
// drawn before every frame can be shown, input waits that say so and can be left, and
// delays that a key cuts short.
class DebugScreenHost {
 public:
  DebugScreenHost(ScreenHost& screen, const DebugSession& d)
      : screen_(screen), d_(d), colours_(screen.app.CellColors.data()) {}

  void DrawField() { screen_.DrawField(); }
  // On its mark's colour; background 0 is the plain cell's. The colours are held here:
  // a "p" in the block loop draws its cell, and every pointer less to follow counts.
  void DrawCell(int x, int y) { screen_.DrawCellOn(x, y, colours_[(y - 1) * kFieldWidth + (x - 1)]); }
  void DrawCursorCell(int x, int y) { screen_.DrawCursorCell(x, y); }
  void StoredCell(uint32_t cell) { screen_.StoredCell(cell); }
  // The last cell stored into drawn last, so that TextAttr holds its colour, as after
  // drawing at every "p".
  void DrawStoredCells() {
    if (screen_.DrawStoredCells([this](int x, int y) { DrawCell(x, y); }) && d_.view.putCell >= 0) {
      auto last = static_cast<uint32_t>(d_.view.putCell);
      DrawCell(static_cast<int>(last % kFieldWidth + 1), static_cast<int>(last / kFieldWidth + 1));
    }
  }
  void ShowOutput() { screen_.ShowOutput(); }
  void Printed(std::string_view bytes) { screen_.Printed(bytes); }
  bool KeyWaiting() { return screen_.KeyWaiting(); }
  bool PollKeys() {
    // Looks come a thousand times a second; the panel is drawn for the frames alone.
    if (ConsoleFrameDue(screen_.app.con)) Panel(DebugState::Running);
    return screen_.PollKeys();
  }
  int PollEvery() { return screen_.PollEvery(); }
  bool LookIdle() { return screen_.LookIdle(); }  // the panel too is drawn for frames alone
  uint8_t ReadKey() { return screen_.ReadKey(); }
  // In slices, so that Space or Esc typed during the slowest speed's wait act at once.
  void Delay(uint16_t ms) {
    Panel(DebugState::Running);
    Console& con = screen_.app.con;
    uint64_t end = con.backend.NowMs() + ms;
    for (uint64_t now = con.backend.NowMs(); now < end && !screen_.KeyWaiting(); now = con.backend.NowMs())
      screen_.Delay(static_cast<uint16_t>(std::min<uint64_t>(end - now, kDelaySlice)));
  }
  std::optional<uint8_t> ReadNumber() {
    Waiting(DebugState::WaitNumber);
    screen_.answerFilter = AnswerKey;
    screen_.leftBy = Key{};
    std::optional<uint8_t> v = screen_.ReadNumber();
    screen_.answerFilter = nullptr;
    if (!v && screen_.leftBy != Key{}) left = screen_.leftBy.extended ? LeftInput::Back : LeftInput::Pause;
    DrawCell(d_.m.IpX, d_.m.IpY);
    return v;
  }
  std::optional<uint8_t> ReadChar() {
    Waiting(DebugState::WaitChar);
    std::optional<uint8_t> v;
    for (;;) {
      Key key = ConsoleReadWholeKey(screen_.app.con);
      screen_.app.editor.LastKey = key.code;
      FieldKey what = AnswerKey(key);
      if (what == FieldKey::Drop) continue;
      if (what == FieldKey::Leave)
        left = key.extended ? LeftInput::Back : LeftInput::Pause;
      else if (key.code != kKeyEsc)  // Esc ends the run, as at "&"
        v = key.code;
      break;
    }
    DrawCell(d_.m.IpX, d_.m.IpY);
    return v;
  }
  void Panel(DebugState state) { Panel(PanelView{state, -1, {}}); }
  void Panel(const PanelView& view) { DrawDebugPanel(screen_.app, d_, view); }

  // The paused cursor on cell, over the pointer's highlight when it is there; and the
  // cell as it is without it.
  void DrawPausedCursor(uint32_t cell) {
    int x = static_cast<int>(cell % kFieldWidth + 1), y = static_cast<int>(cell / kFieldWidth + 1);
    if (cell == IpCell(d_.m))
      PutGridCell(screen_.app.con.screen, d_.m.Playfield.data(), x, y,
                  static_cast<uint8_t>(15 | kHighlightBackground << 4));
    else
      screen_.DrawCellOn(x, y, kPausedCursorBackground);
  }
  void ErasePausedCursor(uint32_t cell) {
    int x = static_cast<int>(cell % kFieldWidth + 1), y = static_cast<int>(cell / kFieldWidth + 1);
    if (cell == IpCell(d_.m))
      DrawCursorCell(x, y);
    else
      DrawCell(x, y);
  }

  LeftInput left = LeftInput::None;

 private:
  static constexpr uint64_t kDelaySlice = 20;
  void Waiting(DebugState state) {
    left = LeftInput::None;
    Panel(state);
    // The cell that waits, highlighted; the answer is typed in the colours the plain
    // run types it in, not the highlight's.
    Screen& screen = screen_.app.con.screen;
    uint8_t attr = screen.textAttr;
    DrawCursorCell(d_.m.IpX, d_.m.IpY);
    screen.textAttr = attr;
  }
  ScreenHost& screen_;
  const DebugSession& d_;
  const uint8_t* colours_;  // App::CellColors
};
static_assert(InteractiveHost<DebugScreenHost> && StoreDeferrer<DebugScreenHost> && IdleLooker<DebugScreenHost>);

// The paused cursor moved by an arrow (wrapping at the edges as the editor's does), or
// by Home, End, Page Up and Page Down to column 1 or 80, row 1 or 25.
uint32_t CursorMoved(uint32_t cell, uint8_t scan) {
  uint32_t x = cell % kFieldWidth, y = cell / kFieldWidth;
  switch (scan) {
    case kScanLeft: x = x == 0 ? kFieldWidth - 1 : x - 1; break;
    case kScanRight: x = x == kFieldWidth - 1 ? 0 : x + 1; break;
    case kScanUp: y = y == 0 ? kFieldHeight - 1 : y - 1; break;
    case kScanDown: y = y == kFieldHeight - 1 ? 0 : y + 1; break;
    case kScanHome: x = 0; break;
    case kScanEnd: x = kFieldWidth - 1; break;
    case kScanPageUp: y = 0; break;
    case kScanPageDown: y = kFieldHeight - 1; break;
    default: break;
  }
  return y * kFieldWidth + x;
}

// Ctrl and an arrow, which the terminal gives while paused as the editor's keys do: the
// arrow.
uint8_t CtrlArrowAsArrow(uint8_t scan) {
  switch (scan) {
    case kScanCtrlLeft: return kScanLeft;
    case kScanCtrlRight: return kScanRight;
    case kScanCtrlUp: return kScanUp;
    case kScanCtrlDown: return kScanDown;
    default: return scan;
  }
}

bool IsArrow(uint8_t scan) { return scan == kScanLeft || scan == kScanRight || scan == kScanUp || scan == kScanDown; }
bool MovesCursor(uint8_t scan) {
  return IsArrow(scan) || scan == kScanHome || scan == kScanEnd || scan == kScanPageUp || scan == kScanPageDown;
}

// A step number as typed: digits, with spaces between groups if one likes; with "+"
// or "-" before them, that many steps on or back from the step shown (back at most to
// the start).
std::optional<uint64_t> ParseStep(const std::string& line, uint64_t shown) {
  size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  char sign = line[first] == '+' || line[first] == '-' ? line[first] : 0;
  uint64_t v = 0;
  bool any = false;
  for (char ch : std::string_view(line).substr(first + (sign ? 1 : 0))) {
    if (ch == ' ') continue;
    if (ch < '0' || ch > '9' || v > (UINT64_MAX - 9) / 10) return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(ch - '0');
    any = true;
  }
  if (!any) return std::nullopt;
  if (sign == '+') return v > UINT64_MAX - shown ? std::nullopt : std::optional<uint64_t>(shown + v);
  if (sign == '-') return v > shown ? 0 : shown - v;
  return v;
}

// One run under the debugger, from its start or from a step of its recording.
class DebugScreen {
 public:
  explicit DebugScreen(App& app)
      : app_(app), d_(app.DebugState()), screen_(app), view_(screen_, d_), host_(view_, d_) {}

  void Run(DebugStart how) {
    Machine& m = app_.m;
    // The backup holds the user's program before a recovery file would look there.
    SaveBackup(m);
    RecoveryRun during;
    bool paused = how == DebugStart::Paused || how == DebugStart::Reopen;
    int32_t target =
        how == DebugStart::ToCursor ? (app_.editor.CursorY - 1) * kFieldWidth + (app_.editor.CursorX - 1) : -1;
    const std::optional<RunEnd> reopenedEnd = d_.end;
    const uint64_t reopenedEndStep = d_.endStep;
    if (how == DebugStart::Reopen) {
      d_.clock.untilPoll = static_cast<uint64_t>(std::max(host_.PollEvery() - 1, 0));
      uint64_t last = d_.endStep > 0 ? d_.endStep - 1 : 0;
      d_.step = d_.endStep;  // where the recording left it, so that the replay goes back
      DebugSeek(d_, host_, last);
    } else {
      DebugBegin(d_, host_);
    }
    while (!end_) {
      if (!paused) {
        Went(DebugGo(d_, host_, kNoStepLimit, target));
        target = -1;
        paused = true;
        followPointer_ = true;
        continue;
      }
      if (followPointer_) cursor_ = IpCell(m);
      // The map waits while keys do: only the screen the last of them leaves is seen.
      if (app_.HeatView && app_.con.keys.empty()) {
        ShowHeat(app_, d_.step);
        host_.DrawField();
      }
      view_.DrawPausedCursor(cursor_);
      view_.Panel(PanelView{DebugState::Paused, static_cast<int32_t>(cursor_), note_});
      // Shift-F2 comes from the terminal only as the editor's keys do.
      app_.con.backend.EditorKeys(true);
      Key key = ConsoleReadWholeKey(app_.con);
      app_.con.backend.EditorKeys(false);
      if (key.extended && key.code == kScanMouse) {
        Mouse(paused, target);
        continue;
      }
      if (ConsoleDropHostKey(app_.con, key)) continue;  // no paste while paused
      if (key.extended && (key.code & 0x80) && IsArrow(key.code & 0x7F)) key.code &= 0x7F;  // Shift: the arrow
      if (key.extended) key.code = CtrlArrowAsArrow(key.code);  // never a speed key ("t" is Ctrl-Right's code)
      app_.editor.LastKey = key.code;
      view_.ErasePausedCursor(cursor_);
      note_.clear();
      if (key.extended) {
        Extended(key.code, paused, target);
      } else if (key.code == kKeySpace) {
        paused = false;
      } else if (key.code == kKeyCtrlG) {
        AskStep();
      } else if (key.code == kKeyTab) {
        app_.HeatView = !app_.HeatView;
        ShowMarks(app_);
        host_.DrawField();
      } else if (!TakeRunKey(m, key.code)) {
        end_ = RunEnd::Stopped;
      }
    }
    if (*end_ == RunEnd::InputEnded)
      d_.furthest = std::max(d_.furthest, d_.step - 1);  // the answer it asked for was never given
    else
      d_.Reached();
    if (how == DebugStart::Reopen && *end_ == RunEnd::Stopped) {
      // Leaving a run opened again ends nothing: it keeps its own end, or, stopped there
      // before, the furthest step it went on to.
      d_.end = reopenedEnd;
      d_.endStep = reopenedEnd == RunEnd::Stopped ? std::max(reopenedEndStep, d_.furthest) : reopenedEndStep;
    } else {
      d_.end = end_;
      d_.endStep = d_.step;
    }
    view_.Panel(DebugState::Ended);
    EndRun(m, host_);
    if (*end_ == RunEnd::DivisionByZero) {
      m.OutputLine.Append(kDivisionByZero.view());
      ShowOutput(app_.con, m, m.OutputLine);
    }
  }

 private:
  void Extended(uint8_t scan, bool& paused, int32_t& target) {
    if (MovesCursor(scan)) {
      cursor_ = CursorMoved(cursor_, scan);
      followPointer_ = false;
      return;
    }
    switch (scan) {
      case kScanF7: Went(DebugGo(d_, host_, 1, -1, false)); break;
      case kScanF6:
        if (d_.step > 0) Jump(d_.step - 1);
        break;
      case kScanF5: Jump(PreviousStop()); break;
      case kScanF8: GoTo(d_.LastStep()); break;
      case kScanF10: WhoWrote(); break;
      case kScanF1: KeysPage(); break;
      case kScanF4:
        target = static_cast<int32_t>(cursor_);
        paused = false;
        break;
      case kScanF2:
        d_.SetBreakpoint(cursor_, !d_.IsBreakpoint(cursor_));
        Marked();
        break;
      case kScanF3:
        d_.SetWatch(cursor_, !d_.IsWatched(cursor_));
        Marked();
        break;
      case kScanShiftF2:
        d_.ClearBreakpoints();
        Marked();
        host_.DrawField();
        break;
      default:
        if (!TakeRunKey(app_.m, scan)) end_ = RunEnd::Stopped;  // as any run takes a scan code
        break;
    }
  }

  // The mouse while paused: a click puts the paused cursor on a cell, a double click
  // sets or clears a breakpoint there, a right click (or Ctrl and a click) runs on to it.
  void Mouse(bool& paused, int32_t& target) {
    std::optional<MouseEvent> e = app_.con.backend.TakeMouse();
    if (!e || e->kind != MouseEvent::Kind::Press || e->x > kFieldWidth || e->y > kFieldHeight) return;
    auto cell = static_cast<uint32_t>((e->y - 1) * kFieldWidth + (e->x - 1));
    uint64_t now = app_.con.backend.NowMs();
    bool runTo = e->button == 2 || (e->button == 0 && e->ctrl);
    if (!runTo && e->button != 0) return;
    view_.ErasePausedCursor(cursor_);
    cursor_ = cell;
    followPointer_ = false;
    if (runTo) {
      target = static_cast<int32_t>(cell);
      paused = false;
      return;
    }
    if (lastClick_ == cell && now - lastClickMs_ <= kDoubleClickMs) {
      d_.SetBreakpoint(cell, !d_.IsBreakpoint(cell));
      Marked();
      lastClick_ = -1;
      return;
    }
    lastClick_ = static_cast<int64_t>(cell);
    lastClickMs_ = now;
  }

  // F1 while paused: the page of keys, then the run's screen again as it was.
  void KeysPage() {
    Console& con = app_.con;
    ConsoleDrawPending(con);
    const Screen kept = con.screen;
    ShowDebugKeys(con, app_.editor.KeysTop, app_.windows);
    uint32_t bells = con.screen.bells;  // rung is rung
    con.screen = kept;
    con.screen.bells = bells;
  }

  void Marked() {
    ShowMarks(app_);
    view_.ErasePausedCursor(cursor_);
  }

  // After a stretch of the run: an input left unanswered puts the run back where it
  // waited (Space) or one step before (F6); what the run reached is noted.
  void Went(const DebugGoResult& r) {
    if (r.end == RunEnd::InputEnded && (view_.left != LeftInput::None || host_.inputDue)) {
      // The step that asked is counted but was not taken.
      uint64_t asked = d_.step - 1;
      d_.furthest = std::max(d_.furthest, asked);
      uint64_t to = view_.left == LeftInput::Back && asked > 0 ? asked - 1 : asked;
      view_.left = LeftInput::None;
      host_.inputDue = false;
      d_.hit.reset();
      DebugSeek(d_, host_, to);
      return;
    }
    d_.Reached();
    end_ = r.end;
  }

  // Back to an earlier step (or on to one taken before), what was reached kept.
  void Jump(uint64_t to) {
    d_.Reached();
    d_.hit.reset();
    if (to != d_.step) DebugSeek(d_, host_, to);
  }

  // To step to exactly: by a replay as far as the run has been, then on by blocks at
  // full speed, through breakpoints and watches, stopping early where an answer not
  // given yet is asked for, on Space, or at the run's end.
  void GoTo(uint64_t to) {
    d_.Reached();
    if (d_.end == RunEnd::Halted || d_.end == RunEnd::DivisionByZero) to = std::min(to, d_.LastStep());
    if (to <= d_.LastStep() || d_.step >= to) {
      Jump(std::min(to, d_.LastStep()));
      return;
    }
    if (d_.step != d_.furthest) Jump(d_.furthest);
    Machine& m = app_.m;
    uint16_t delay = m.StepDelay;
    m.StepDelay = 0;
    host_.noNewInput = true;
    while (!end_ && d_.step < to) {
      uint64_t before = d_.step;
      DebugGoResult r = DebugGo(d_, host_, to - d_.step);
      bool asked = r.end == RunEnd::InputEnded && host_.inputDue;
      if (r.end == RunEnd::Halted || r.end == RunEnd::DivisionByZero) {
        // The program ends before the step asked for: paused a step before its end.
        d_.Reached();
        d_.end = r.end;
        d_.endStep = d_.step;
        DebugSeek(d_, host_, d_.step - 1);
        break;
      }
      Went(r);
      if (asked || r.pause == RunPause::Asked || r.end || d_.step <= before) break;
    }
    host_.noNewInput = false;
    if (m.StepDelay == 0) m.StepDelay = delay;
    d_.hit.reset();
  }

  // The last breakpoint or watch hit before this step.
  uint64_t PreviousStop() {
    uint64_t at = PreviousBreak(d_);
    if (d_.AnyWatch()) {
      CellSet watched;
      for (uint32_t i = 0; i < kFieldCells; ++i)
        if (d_.IsWatched(i)) watched.Add(i);
      if (std::optional<uint64_t> hit = LastWriteBefore(d_, watched, d_.step)) at = std::max(at, *hit);
    }
    return at;
  }

  void WhoWrote() {
    CellSet one;
    one.Add(cursor_);
    if (std::optional<uint64_t> after = LastWriteBefore(d_, one, d_.step)) {
      Jump(*after);
      return;
    }
    // Written later in the run is not never written.
    bool later = LastWriteBefore(d_, one, std::max(d_.furthest, d_.step) + 1).has_value();
    note_ = std::string(Cp866("Ячейка ").view()) + CellAsProgramNames(cursor_) +
            std::string(later ? kNotYetWritten.view() : kNeverWritten.view());
  }

  void AskStep() {
    Console& con = app_.con;
    view_.Panel(PanelView{DebugState::Paused, static_cast<int32_t>(cursor_), std::string(kAskStep.view())});
    uint8_t attr = con.screen.textAttr;
    ConsoleSetForeground(con, 15);
    ConsoleSetBackground(con, app_.windows.BoxColor);
    ConsoleGoto(con, 2 + static_cast<int>(kAskStep.view().size()), kPanelNoteRow);
    std::optional<std::string> line = ConsoleReadField(con, 24);
    con.screen.textAttr = attr;
    if (!line) return;
    std::optional<uint64_t> to = ParseStep(*line, d_.step);
    if (!to) {
      note_ = std::string(kNoSuchStep.view());
      return;
    }
    GoTo(*to);
  }

  App& app_;
  DebugSession& d_;
  ScreenHost screen_;
  DebugScreenHost view_;
  RecordingHost<DebugScreenHost> host_;
  std::optional<RunEnd> end_;
  uint32_t cursor_ = 0;
  bool followPointer_ = true;  // the cursor is the pointer's until an arrow moves it
  static constexpr uint64_t kDoubleClickMs = 400;
  int64_t lastClick_ = -1;  // the cell of the last click, for a double click
  uint64_t lastClickMs_ = 0;
  std::string note_;
};

}  // namespace

void DebugRunProgram(App& app, DebugStart how) {
  if (how != DebugStart::Reopen) app.HeatView = false;  // the map is of the run before
  ShowMarks(app);
  DebugScreen(app).Run(how);
  // Keys typed for the run (a Space to go on, a speed key) never act on the grid.
  ConsoleDropKeys(app.con);
  app.editor.RunJustEnded = true;
}

}  // namespace setkohod
