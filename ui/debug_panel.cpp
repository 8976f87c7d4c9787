/*
 * Writes the debugging panel's text to the screen from the timeline and a PanelView, and repaints
 * single rows of it for the editor. DrawDebugPanel walks down the panel with a running row y,
 * making a PanelWriter for each row, while the note, the cursor line and the ended run's keys also
 * have functions that clear and rewrite just their own rows at fixed places. CursorLine and
 * StateText serve both the panel and the editor's rows, so a cell or an ended run reads the same
 * in each. Only the screen is written; the timeline and the machine are read.
 */
#include "ui/debug_panel.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "keys/cp866.h"
#include "ui/panel_text.h"

namespace setkohod {

namespace {

constexpr auto kTitle = Cp866(" Отладка ");
constexpr auto kPointer = Cp866("Указатель: столбец ");
constexpr auto kRow = Cp866(", строка ");
constexpr auto kDirection = Cp866(", направление ");
constexpr auto kStringOn = Cp866(", строковый режим");
constexpr auto kSteps = Cp866("Шагов: ");
constexpr auto kDelay = Cp866("   Задержка: ");
constexpr auto kMs = Cp866(" мс   ");
constexpr auto kPaused = Cp866("пауза");
constexpr auto kRunning = Cp866("работает");
constexpr auto kHalted = Cp866("завершена");
constexpr auto kDivided = Cp866("деление на ноль");
constexpr auto kStopped = Cp866("прервана");
constexpr auto kWaitNumber = Cp866("ждёт число");
constexpr auto kWaitChar = Cp866("ждёт символ");
constexpr auto kStack = Cp866("Стек: глубина ");
constexpr auto kStackTop = Cp866(", сверху вниз:");
constexpr auto kBreakpoints = Cp866("Точки останова:");
constexpr auto kWatches = Cp866("Наблюдение:");
constexpr auto kNone = Cp866(" нет");
constexpr auto kInAll = Cp866(" всего ");
constexpr auto kLastPut = Cp866("Последняя p: ");
constexpr auto kLastGet = Cp866("   последняя g: ");
constexpr auto kNoCell = Cp866("нет");
constexpr auto kCursor = Cp866("Курсор: ");
constexpr auto kWrote = Cp866("Запись в наблюдаемую ");
constexpr auto kWas = Cp866(": было ");
constexpr auto kNow = Cp866(", стало ");
constexpr auto kOutput = Cp866("Вывод за этот запуск:");
constexpr auto kExecuted = Cp866(", выполнена ");
constexpr auto kTimes = Cp866(" раз");
constexpr auto kTimesFew = Cp866(" раза");  // 2, 3, 4, 22, ... but 12, 13, 14
constexpr auto kLegend = Cp866("Карта: синий 0, зелёный <100, малиновый <10 000, красный <1 000 000, серый");
constexpr auto kLastRun = Cp866("Последний запуск: ");
constexpr auto kStepsOf = Cp866(", шагов ");
constexpr auto kReopen = Cp866(" (F6 - открыть, Tab - карта)");
constexpr auto kNoRun = Cp866("Последний запуск: нет");
// The keys that act, one line for each state.
constexpr auto kKeysRunning = Cp866("Пробел-Пауза  Esc-Стоп  q,w,e,r,t-Скорость");
constexpr auto kKeysPaused = Cp866("F7-Шаг F6-Назад F5-К точке F8-Вперёд F10-Кто писал ^G-К шагу Пробел Esc");
constexpr auto kKeysPausedCursor = Cp866("Стрелки-Курсор F2-Точка F3-Наблюдение F4-До курсора Tab");
constexpr auto kKeysWaiting = Cp866("Ответ и Enter  F6-Назад  Пробел-Пауза  Esc-Стоп");
constexpr auto kKeysEnded = Cp866("F6-Открыть запуск  F9-Запуск  F7-По шагам  F1-Клавиши  F8-Меню");
constexpr auto kKeysChanged = Cp866("F9-Запуск  F7-По шагам  F1-Клавиши  F8-Меню");
constexpr auto kChangedNote = Cp866("Сетка изменена после запуска: F6 его уже не откроет");

constexpr int kLeft = kPanelLeft, kRight = kPanelRight, kWidth = 78;
using Writer = PanelWriter;

// Columns and rows count from 1 here, but from 0 in CellAsProgramNames: cell kFieldWidth + 1 is
// (2,2) here and x=1 y=1 there. The cell must not be negative, as the cast would make it a huge
// index.
std::string CellName(int32_t cell) {
  char name[16];
  std::snprintf(name, sizeof name, "(%d,%d)", CellX(static_cast<uint32_t>(cell)), CellY(static_cast<uint32_t>(cell)));
  return name;
}

// The cells with a mark, all of them if they fit, else those that fit beside how many
// there are in all.
void ListCells(Writer& w, const CellMarks& marks, CellMarks::Mark mark) {
  std::vector<std::string> names;
  for (int i = 0; i < kFieldCells; ++i)
    if (marks.Has(static_cast<uint32_t>(i), mark)) names.push_back(CellName(i));
  // The columns all the names would take, each with the space before it.
  size_t all = 0;
  for (const std::string& name : names) all += name.size() + 1;
  std::string inAll = " ..." + std::string(kInAll.view()) + std::to_string(names.size());
  // If everything fits, the limit is kRight - 4 and the loop never reaches the tail. Otherwise the
  // tail's own length is kept free: with 12 marks it is 13 bytes long, so names stop at kRight -
  // 13 and the tail still ends before the frame's edge.
  int limit = w.x() + static_cast<int>(all) <= kRight - 4 ? kRight - 4 : kRight - static_cast<int>(inAll.size());
  for (const std::string& name : names) {
    if (w.x() + static_cast<int>(name.size()) + 1 > limit) {
      w.Put(inAll);
      break;
    }
    w.Put(" ").Put(name);
  }
  if (names.empty()) w.Put(kNone);
}

}  // namespace

std::string_view TimesWord(uint64_t n) {
  // tens holds the last two digits, not the tens digit, so 112 is caught by the same test as 12,
  // while 122 takes the few form.
  uint64_t tens = n % 100, ones = n % 10;
  return ones >= 2 && ones <= 4 && !(tens >= 12 && tens <= 14) ? kTimesFew.view() : kTimes.view();
}

namespace {

// The paused cursor's cell (or the editor's), with its count in the heat map.
void CursorLine(const DebugMode& mode, Screen& s, int y, int32_t cursor, uint8_t attr) {
  Writer w(s, y, attr);
  // A negative cursor means no cell, and must be turned away before it is used as an index.
  if (cursor < 0) return;
  auto cell = static_cast<uint32_t>(cursor);
  uint8_t b = mode.Session.Current().Playfield[cell];
  w.Put(kCursor).Put(CellName(cursor)).Put(", ").Put(CellAsProgramNames(cell)).Put(": ").Number(b).Put("=");
  w.Byte(b);
  if (mode.HeatView) {
    // The count is the one ShowHeat last worked out, so it belongs to that step, and is 0 if no
    // map was ever made.
    uint64_t n = mode.HeatCounts()[cell];
    w.Put(kExecuted).Put(GroupedNumber(n)).Put(TimesWord(n));
  }
}

std::string_view StateText(const Timeline& d, DebugState state) {
  switch (state) {
    case DebugState::Running: return kRunning.view();
    case DebugState::Paused: return kPaused.view();
    case DebugState::WaitNumber: return kWaitNumber.view();
    case DebugState::WaitChar: return kWaitChar.view();
    case DebugState::Ended: break;
  }
  // Any other end, and no end at all, reads as stopped. DrawEditorRunLines therefore asks for End
  // first, or a machine that has not run would be called stopped.
  if (d.End() == RunEnd::Halted) return kHalted.view();
  if (d.End() == RunEnd::DivisionByZero) return kDivided.view();
  return kStopped.view();
}

}  // namespace

std::string GroupedNumber(uint64_t v) {
  std::string digits = std::to_string(v), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A space goes in where the digits left are a multiple of three: 1234567 gets one before the 2
    // and one before the 5. The test on i keeps 123 from starting with a space.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return out;
}

std::string CellAsProgramNames(uint32_t cell) {
  return "x=" + std::to_string(CellX(cell) - 1) + " y=" + std::to_string(CellY(cell) - 1);
}

void DrawDebugPanel(Screen& s, const WindowState& windows, const DebugMode& mode, const PanelView& view) {
  const Timeline& d = mode.Session;
  const Machine& m = d.Current();
  const RunView& run = d.View();
  // The letter's colour is in the low four bits and the background above them: with BoxColor 1 the
  // text is 0x1F and the keys 0x1B.
  auto text = static_cast<uint8_t>(15 | windows.BoxColor << 4);
  auto values = static_cast<uint8_t>(14 | windows.BoxColor << 4);
  auto output = static_cast<uint8_t>(10 | windows.BoxColor << 4);
  auto keys = static_cast<uint8_t>(11 | windows.BoxColor << 4);
  DrawPanelFrame(s, kPanelTop, text, kTitle.view());
  // The order of the blocks below is the layout. The cursor line and the note are repainted
  // elsewhere at kPanelNoteRow - 1 and kPanelNoteRow, so a row added above them has to move that
  // constant too.
  int y = kPanelTop + 1;
  Writer(s, y++, text)
      .Put(kPointer)
      .Number(m.IpX)
      .Put(kRow)
      .Number(m.IpY)
      .Put(kDirection)
      .Byte(DirectionArrow(m.IpDir))
      .Put(m.StringMode ? kStringOn.view() : std::string_view());
  Writer(s, y++, text)
      .Put(kSteps)
      // Ended, the run's own count: a run opened again and left keeps its end.
      .Put(GroupedNumber(view.state == DebugState::Ended ? d.EndStep() : d.Step()))
      .Put(kDelay)
      .Number(m.StepDelay)
      .Put(kMs)
      .Put(StateText(d, view.state));
  int depth = m.Stack.Count();
  Writer(s, y++, text).Put(kStack).Number(static_cast<uint64_t>(depth)).Put(kStackTop);
  // y moves on even for rows past the stack's depth, so what is below stays in place as the stack
  // grows and shrinks. Row 0 starts at slot 1 and the next at slot 9; values beyond the last row
  // show only in the depth.
  for (int row = 0; row < kPanelStackValues / 8; ++row, ++y) {
    Writer w(s, y, values);
    for (int i = row * 8 + 1; i <= row * 8 + 8 && i <= depth; ++i) {
      char n[8];
      // A value takes 9 columns: three for the number, then the sign, the byte and four spaces.
      // Eight of them fill 72 of the 78.
      std::snprintf(n, sizeof n, "%3u=", m.Stack.Slot(i));
      w.Put(n).Byte(m.Stack.Slot(i)).Put("    ");
    }
  }
  {
    Writer w(s, y++, text);
    w.Put(kBreakpoints);
    ListCells(w, d.Marks(), CellMarks::kBreakpoint);
  }
  {
    Writer w(s, y++, text);
    w.Put(kWatches);
    ListCells(w, d.Marks(), CellMarks::kWatch);
  }
  {
    Writer w(s, y++, text);
    w.Put(kLastPut);
    // A negative cell, here and for g below, stands for no such access to show.
    if (run.putCell < 0)
      w.Put(kNoCell);
    else
      w.Put(CellAsProgramNames(run.putCell)).Put(" := ").Number(run.putValue).Put("=").Byte(run.putValue);
    w.Put(kLastGet);
    if (run.gotCell < 0)
      w.Put(kNoCell);
    else
      w.Put(CellAsProgramNames(run.gotCell)).Put(" = ").Number(run.gotValue).Put("=").Byte(run.gotValue);
  }
  CursorLine(mode, s, y++, view.cursor, text);
  {
    // One row has three claimants, and the first that applies wins: the caller's note, the heat
    // map's legend, then the watched write that paused the run.
    Writer w(s, y++, text);
    if (!view.note.empty())
      w.Put(view.note);
    else if (mode.HeatView)
      w.Put(kLegend);
    else if (d.Hit() && view.state == DebugState::Paused)
      w.Put(kWrote)
          .Put(CellAsProgramNames(d.Hit()->cell))
          .Put(kWas)
          .Number(d.Hit()->before)
          .Put("=")
          .Byte(d.Hit()->before)
          .Put(kNow)
          .Number(d.Hit()->after)
          .Put("=")
          .Byte(d.Hit()->after);
  }
  Writer(s, y++, text).Put(kOutput);
  // Lines of 78 from the run's first byte on; the last ones that fit.
  uint64_t first = run.FirstKept();
  // Rounds up: 78 bytes are one line, 79 are two and none is zero. Counting from the first byte
  // printed keeps the breaks in place as output grows.
  uint64_t lines = (run.printed + kWidth - 1) / kWidth;
  // The comparison comes first because the numbers are unsigned and a short output would wrap
  // round to a huge line number.
  uint64_t from = lines > kPanelOutputLines ? lines - kPanelOutputLines : 0;
  for (uint64_t line = from; line < lines; ++line, ++y) {
    Writer w(s, y, output);
    for (uint64_t k = line * kWidth; k < (line + 1) * kWidth && k < run.printed; ++k)
      if (k >= first) w.Byte(run.Byte(k));
  }
  std::string_view hints;
  switch (view.state) {
    case DebugState::Running: hints = kKeysRunning.view(); break;
    case DebugState::Paused: hints = kKeysPaused.view(); break;
    case DebugState::WaitNumber:
    case DebugState::WaitChar: hints = kKeysWaiting.view(); break;
    // Reopening the run is offered only while the grid still matches the recording.
    case DebugState::Ended: hints = d.Recorded(m) ? kKeysEnded.view() : kKeysChanged.view(); break;
  }
  Writer(s, kPanelKeysRow, keys).Put(hints);
  if (view.state == DebugState::Paused) Writer(s, kPanelKeysRow - 1, keys).Put(kKeysPausedCursor);
}

void DrawPanelEndedKeys(Screen& s, const WindowState& windows, const DebugMode& mode, bool sayWhy) {
  auto keys = static_cast<uint8_t>(11 | windows.BoxColor << 4);
  bool recorded = mode.Session.Recorded(mode.Session.Current());
  // The row is cleared inside the frame first, since the text without F6 is shorter and would
  // leave the end of the longer one behind.
  for (int x = kLeft + 1; x < kRight; ++x) s.At(x, kPanelKeysRow) = ScreenCell{' ', keys};
  Writer(s, kPanelKeysRow, keys).Put(recorded ? kKeysEnded.view() : kKeysChanged.view());
  if (sayWhy && !recorded) DrawPanelNote(s, windows, kChangedNote.view());
}

void DrawPanelNote(Screen& s, const WindowState& windows, std::string_view note) {
  auto text = static_cast<uint8_t>(15 | windows.BoxColor << 4);
  for (int x = kLeft + 1; x < kRight; ++x) s.At(x, kPanelNoteRow) = ScreenCell{' ', text};
  Writer(s, kPanelNoteRow, text).Put(note);
}

// Clears both rows, so a note shown earlier goes away even outside the heat map, where nothing
// replaces it.
void DrawPanelCursorLine(Screen& s, const WindowState& windows, const DebugMode& mode, int32_t cursor) {
  auto text = static_cast<uint8_t>(15 | windows.BoxColor << 4);
  for (int y = kPanelNoteRow - 1; y <= kPanelNoteRow; ++y)
    for (int x = kLeft + 1; x < kRight; ++x) s.At(x, y) = ScreenCell{' ', text};
  CursorLine(mode, s, kPanelNoteRow - 1, cursor, text);
  Writer w(s, kPanelNoteRow, text);
  if (mode.HeatView) w.Put(kLegend);
}

void DrawEditorRunLines(Screen& s, const WindowState& windows, const DebugMode& mode, int32_t cursor, int runRow,
                        int heatRow) {
  auto text = static_cast<uint8_t>(15 | windows.BoxColor << 4);
  const Timeline& d = mode.Session;
  {
    Writer w(s, runRow, text);
    if (!d.End())
      w.Put(kNoRun);
    else
      w.Put(kLastRun).Put(StateText(d, DebugState::Ended)).Put(kStepsOf).Put(GroupedNumber(d.EndStep()));
    // Asked apart from End: an ended run keeps its result and step count here after the grid is
    // edited, but loses the offer to open it.
    if (d.Recorded(d.Current())) w.Put(kReopen);
  }
  if (mode.HeatView)
    CursorLine(mode, s, heatRow, cursor, text);
  else
    Writer(s, heatRow, text);
}

}  // namespace setkohod
