#include "ui/debugger.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/key.h"
#include "debugger/timeline.h"
#include "files/recovery.h"
#include "keys/cp866.h"
#include "keys/key_codes.h"
#include "ui/debug_keys.h"
#include "ui/debug_mode.h"
#include "ui/debug_panel.h"
#include "ui/display.h"
#include "ui/screen_host.h"

namespace setkohod {

namespace {

constexpr auto kNeverWritten = Cp866(" в этом запуске не записывалась");
constexpr auto kNotYetWritten = Cp866(" до этого шага не записывалась (записана позже)");
constexpr auto kAskStep = Cp866("К шагу: ");
constexpr auto kNoSuchStep = Cp866("Нет такого шага: нужно число от 0, или +число, -число");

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
  DebugScreenHost(ScreenHost& screen, const DebugMode& mode)
      : screen_(screen), mode_(mode), d_(mode.Session), colours_(mode.Colours.Data()) {}

  void DrawField() { screen_.DrawField(); }
  // On its mark's colour; background 0 is the plain cell's. The colours are held here:
  // a "p" in the block loop draws its cell, and every pointer less to follow counts.
  void DrawCell(int x, int y) { screen_.DrawCellOn(x, y, colours_[CellIndex(x, y)]); }
  void DrawCursorCell(int x, int y) { screen_.DrawCursorCell(x, y); }
  void StoredCell(uint32_t cell) { screen_.StoredCell(cell); }
  // The last cell stored into drawn last, so that TextAttr holds its colour, as after
  // drawing at every "p".
  void DrawStoredCells() {
    if (screen_.DrawStoredCells([this](int x, int y) { DrawCell(x, y); }) && d_.View().putCell >= 0) {
      auto last = static_cast<uint32_t>(d_.View().putCell);
      DrawCell(CellX(last), CellY(last));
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
    DrawCell(d_.Current().IpX, d_.Current().IpY);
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
    DrawCell(d_.Current().IpX, d_.Current().IpY);
    return v;
  }
  void Panel(DebugState state) { Panel(PanelView{state, -1, {}}); }
  void Panel(const PanelView& view) { DrawDebugPanel(screen_.app.con.screen, screen_.app.windows, mode_, view); }

  // The paused cursor on cell, over the pointer's highlight when it is there; and the
  // cell as it is without it.
  void DrawPausedCursor(uint32_t cell) {
    int x = CellX(cell), y = CellY(cell);
    if (cell == IpCell(d_.Current()))
      PutGridCell(screen_.app.con.screen, d_.Current().Playfield.data(), x, y,
                  static_cast<uint8_t>(15 | kHighlightBackground << 4));
    else
      screen_.DrawCellOn(x, y, kPausedCursorBackground);
  }
  void ErasePausedCursor(uint32_t cell) {
    int x = CellX(cell), y = CellY(cell);
    if (cell == IpCell(d_.Current()))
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
    DrawCursorCell(d_.Current().IpX, d_.Current().IpY);
    screen.textAttr = attr;
  }
  ScreenHost& screen_;
  const DebugMode& mode_;
  const Timeline& d_;
  const uint8_t* colours_;  // DebugMode::Colours
};
static_assert(InteractiveHost<DebugScreenHost> && StoreDeferrer<DebugScreenHost> && IdleLooker<DebugScreenHost>);

// The paused cursor moved by an arrow (wrapping at the edges as the editor's does), or
// by Home, End, Page Up and Page Down to column 1 or 80, row 1 or 25.
uint32_t CursorMoved(uint32_t cell, uint8_t scan) {
  int x = CellX(cell), y = CellY(cell);
  switch (scan) {
    case kScanLeft: return CellAfter(cell, DirLeft);
    case kScanRight: return CellAfter(cell, DirRight);
    case kScanUp: return CellAfter(cell, DirUp);
    case kScanDown: return CellAfter(cell, DirDown);
    case kScanHome: x = 1; break;
    case kScanEnd: x = kFieldWidth; break;
    case kScanPageUp: y = 1; break;
    case kScanPageDown: y = kFieldHeight; break;
    default: break;
  }
  return static_cast<uint32_t>(CellIndex(x, y));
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

// One run under the debugger, from its start or from a step of its recording: keys
// turned into the timeline's verbs, and what it answers drawn.
class DebugScreen {
 public:
  explicit DebugScreen(App& app)
      : app_(app), mode_(app.Debugging()), t_(mode_.Session), screen_(app), view_(screen_, mode_), host_(view_, t_) {}

  void Run(DebugStart how) {
    Machine& m = app_.m;
    // The backup holds the user's program before a recovery file would look there.
    SaveBackup(m);
    RecoveryRun during;
    bool paused = how == DebugStart::Paused || how == DebugStart::Reopen;
    int32_t target =
        how == DebugStart::ToCursor ? CellIndex(app_.editor.CursorX, app_.editor.CursorY) : -1;
    if (how == DebugStart::Reopen)
      t_.Reopen(host_);
    else
      t_.Begin(host_);
    while (!end_) {
      if (!paused) {
        Went(t_.Go(host_, kNoStepLimit, target));
        target = -1;
        paused = true;
        followPointer_ = true;
        continue;
      }
      if (followPointer_) cursor_ = IpCell(m);
      // The map waits while keys do: only the screen the last of them leaves is seen.
      if (mode_.HeatView && app_.con.keys.empty()) {
        ShowHeat(mode_, t_.Step());
        host_.DrawField();
      }
      view_.DrawPausedCursor(cursor_);
      view_.Panel(PanelView{DebugState::Paused, static_cast<int32_t>(cursor_), note_});
      // Shift-F2 comes from the terminal only as the editor's keys do.
      app_.con.backend.EditorKeys(true);
      Key key = ConsoleReadWholeKey(app_.con);
      app_.con.backend.EditorKeys(false);
      if (PausedKey(key, paused, target) == KeyResult::Leave) end_ = RunEnd::Stopped;
    }
    t_.Finish(*end_);
    view_.Panel(DebugState::Ended);
    EndRun(m, host_);
    if (*end_ == RunEnd::DivisionByZero) ShowDivisionByZero(app_.con, m);
  }

 private:
  // A key while paused. Leave: the run is stopped (Esc, or any key a run takes so).
  KeyResult PausedKey(Key key, bool& paused, int32_t& target) {
    if (key.extended && key.code == kScanMouse) return Mouse(paused, target);
    if (ConsoleDropHostKey(app_.con, key)) return KeyResult::Ignored;                     // no paste while paused
    if (key.extended && (key.code & 0x80) && IsArrow(key.code & 0x7F)) key.code &= 0x7F;  // Shift: the arrow
    if (key.extended) key.code = CtrlArrowAsArrow(key.code);  // never a speed key ("t" is Ctrl-Right's code)
    app_.editor.LastKey = key.code;
    view_.ErasePausedCursor(cursor_);
    note_.clear();
    if (key.extended) return Extended(key.code, paused, target);
    switch (key.code) {
      case kKeySpace: paused = false; return KeyResult::Handled;
      case kKeyCtrlG: AskStep(); return KeyResult::Handled;
      case kKeyTab:
        mode_.HeatView = !mode_.HeatView;
        ShowMarks(mode_);
        host_.DrawField();
        return KeyResult::Handled;
      default: return TakeRunKey(app_.m, key.code) ? KeyResult::Handled : KeyResult::Leave;
    }
  }

  KeyResult Extended(uint8_t scan, bool& paused, int32_t& target) {
    if (MovesCursor(scan)) {
      cursor_ = CursorMoved(cursor_, scan);
      followPointer_ = false;
      return KeyResult::Handled;
    }
    switch (scan) {
      case kScanF7: Went(t_.Go(host_, 1, -1, false)); break;
      case kScanF6: t_.StepBack(host_); break;
      case kScanF5: t_.BackToPreviousStop(host_); break;
      case kScanF8: Ended(t_.GoTo(host_, t_.LastStep())); break;
      case kScanF10: WhoWrote(); break;
      case kScanF1: KeysPage(); break;
      case kScanF4:
        target = static_cast<int32_t>(cursor_);
        paused = false;
        break;
      default: {
        KeyResult marked = MarkKey(mode_, scan, cursor_);
        if (marked == KeyResult::Ignored)
          return TakeRunKey(app_.m, scan) ? KeyResult::Handled : KeyResult::Leave;  // as any run takes a scan code
        view_.ErasePausedCursor(cursor_);
        if (marked == KeyResult::Redraw) host_.DrawField();
        break;
      }
    }
    return KeyResult::Handled;
  }

  // The mouse while paused: a click puts the paused cursor on a cell, a double click
  // sets or clears a breakpoint there, a right click (or Ctrl and a click) runs on to it.
  KeyResult Mouse(bool& paused, int32_t& target) {
    std::optional<MouseEvent> e = app_.con.backend.TakeMouse();
    if (!e || e->kind != MouseEvent::Kind::Press || !OnGrid(e->x, e->y))
      return KeyResult::Ignored;
    auto cell = static_cast<uint32_t>(CellIndex(e->x, e->y));
    uint64_t now = app_.con.backend.NowMs();
    bool runTo = e->button == 2 || (e->button == 0 && e->ctrl);
    if (!runTo && e->button != 0) return KeyResult::Ignored;
    view_.ErasePausedCursor(cursor_);
    cursor_ = cell;
    followPointer_ = false;
    if (runTo) {
      target = static_cast<int32_t>(cell);
      paused = false;
      return KeyResult::Handled;
    }
    if (lastClick_ == cell && now - lastClickMs_ <= kDoubleClickMs) {
      MarkKey(mode_, kScanF2, cell);  // as F2 on it
      view_.ErasePausedCursor(cursor_);
      lastClick_ = -1;
      return KeyResult::Handled;
    }
    lastClick_ = static_cast<int64_t>(cell);
    lastClickMs_ = now;
    return KeyResult::Handled;
  }

  // F1 while paused: the page of keys, then the run's screen again as it was.
  void KeysPage() {
    Console& con = app_.con;
    ConsoleDrawPending(con);
    const Screen kept = con.screen;
    ShowDebugKeys(con, mode_.KeysTop, app_.windows);
    uint32_t bells = con.screen.bells;  // rung is rung
    con.screen = kept;
    con.screen.bells = bells;
  }

  // After a stretch of the run: an input left unanswered puts the run back where it
  // waited (Space) or one step before (F6); what the run reached is noted.
  void Went(const DebugGoResult& r) { Ended(t_.Went(host_, r, std::exchange(view_.left, LeftInput::None))); }
  void Ended(std::optional<RunEnd> end) { end_ = end; }

  void WhoWrote() {
    WriteFound found = t_.WhoWrote(host_, cursor_);
    if (found == WriteFound::Before) return;
    note_ = std::string(Cp866("Ячейка ").view()) + CellAsProgramNames(cursor_) +
            std::string(found == WriteFound::Later ? kNotYetWritten.view() : kNeverWritten.view());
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
    std::optional<uint64_t> to = ParseStep(*line, t_.Step());
    if (!to) {
      note_ = std::string(kNoSuchStep.view());
      return;
    }
    Ended(t_.GoTo(host_, *to));
  }

  App& app_;
  DebugMode& mode_;
  Timeline& t_;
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
  DebugMode& mode = app.Debugging();
  if (how != DebugStart::Reopen) mode.HeatView = false;  // the map is of the run before
  ShowMarks(mode);
  DebugScreen(app).Run(how);
  // Keys typed for the run (a Space to go on, a speed key) never act on the grid.
  ConsoleDropKeys(app.con);
  mode.RunJustEnded = true;
}

}  // namespace setkohod
