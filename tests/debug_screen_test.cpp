// Debugging mode on the whole screen, through the scripted backend: breakpoints, F4, F7,
// Space, F6 and F5, the panel's contents, and the keys that are the normal mode's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/session.h"
#include "files/program_file.h"
#include "harness.h"
#include "keys/cp866.h"
#include "keys/key_codes.h"
#include "temp_dir.h"
#include "test_host.h"
#include "ui/display.h"
#include "ui/driver.h"
#include "ui/editor.h"

namespace setkohod {
namespace {

using testing::AttrOf;
using testing::Harness;

constexpr uint8_t kF2 = kScanF2, kF4 = kScanF4, kF5 = kScanF5, kF6 = kScanF6, kF7 = kScanF7, kF9 = kScanF9;

struct Debugger : Harness {
  explicit Debugger(const std::vector<std::string>& rows, bool debug = true) {
    StartUp(*app);
    app->Debug = debug;
    testing::PlaceProgram(app->m, rows);
  }
  // The editor with the cursor at (x, y) and the keys given so far, until they run out.
  void Edit(int x = 12, int y = 5) {
    app->editor.CursorX = app->m.IpX = static_cast<uint8_t>(x);
    app->editor.CursorY = app->m.IpY = static_cast<uint8_t>(y);
    Until([&] { EditField(*app); });
  }
  // A function key; keys that follow come once the run it starts has paused, as a
  // person's would (a running run takes every key it finds).
  Debugger& F(uint8_t scan) {
    keys.Extended(scan).Idle(60);
    return *this;
  }
  std::string Panel(int row) {
    std::string r = Row(row, 2, 79);
    return r.substr(0, r.find_last_not_of(' ') + 1);
  }
};

TEST(DebugScreen, F7StartsPausedBeforeTheFirstStepAndStepsOneAtATime) {
  Debugger d({"12+.@"});
  d.F(kF7);
  d.Edit();
  EXPECT_EQ(d.Panel(30), "Указатель: столбец 1, строка 1, направление →");
  EXPECT_EQ(d.Panel(31), "Шагов: 0   Задержка: 0 мс   пауза");
  EXPECT_EQ(d.Attr(1, 1), AttrOf(15, 6));  // the pointer, the paused cursor on it
  EXPECT_EQ(d.Row(29, 1, 20), "╔═════════ Отладка ═");
  EXPECT_EQ(d.Row(50, 79, 80), "═╝");

  Debugger e({"12+.@"});
  e.F(kF7).F(kF7).F(kF7).F(kF7);
  e.Edit();
  EXPECT_EQ(e.Panel(31), "Шагов: 3   Задержка: 0 мс   пауза");
  EXPECT_EQ(e.Panel(32), "Стек: глубина 101, сверху вниз:");
  EXPECT_EQ(e.Row(33, 2, 10), "  3=♥    ");
  EXPECT_EQ(e.Attr(4, 1), AttrOf(15, 6));
  EXPECT_EQ(e.Attr(3, 1), AttrOf(14, 0));
}

TEST(DebugScreen, ABreakpointStopsTheRunBeforeItsCellAtEverySpeed) {
  for (uint16_t delay : {0, 10, 300, 1000, 30000}) {
    SCOPED_TRACE(delay);
    Debugger d({"1.2.3.4.@"});
    d.app->m.StepDelay = delay;
    d.F(kF2).F(kF9);
    d.Edit(5, 1);
    EXPECT_EQ(d.Attr(5, 1), AttrOf(15, 6));  // the pointer on the "3", not yet executed
    EXPECT_EQ(d.Row(27, 2, 6), " 1 2 ");
    EXPECT_EQ(d.Panel(31), "Шагов: 4   Задержка: " + std::to_string(delay) + " мс   пауза");
    EXPECT_EQ(d.Panel(35), "Точки останова: (5,1)");
  }
}

TEST(DebugScreen, BreakpointsHaveTheirColourAndF2StoresNothing) {
  Debugger d({"1.2.3.4.@"});
  d.F(kF2).F(kF5).F(kF6).keys.Extended(77);  // F2, then F5 and F6 do nothing, Right
  d.Edit(5, 1);
  EXPECT_EQ(d.app->m.Cell(5, 1), '3');
  EXPECT_EQ(d.app->m.Cell(6, 1), '.');
  EXPECT_EQ(d.Attr(5, 1), AttrOf(14, 4));
  EXPECT_EQ(d.Attr(6, 1), AttrOf(14, 6));
  EXPECT_EQ(d.Row(27, 2, 11), "F9-Запуск ");

  // Without --debug the function keys' scan codes are typed into the grid, as ever.
  Debugger n({"1.2.3.4.@"}, false);
  n.F(kF2).F(kF4).F(kF5).F(kF6).F(kF7);
  n.Edit(1, 3);
  EXPECT_EQ(n.Row(3, 1, 5), "<>?@A");
  EXPECT_EQ(n.Attr(1, 3), AttrOf(14, 0));
  EXPECT_EQ(n.Row(27, 2, 79), "F9-Запуск F8-Меню  q,w,e,r,t - регулировать скорость " + std::string(25, ' '));
  EXPECT_EQ(n.Row(30), std::string(80, ' '));
}

// Only an extended key is a debugging key: the characters that share the function keys'
// scan codes are typed, in debugging mode too.
TEST(DebugScreen, TheLettersOfTheDebuggingKeysAreTyped) {
  Debugger d({"1.2.3.4.@"});
  d.keys.Text("<>?@A");  // the scan codes of F2, F4, F5, F6 and F7
  d.Edit(1, 3);
  EXPECT_EQ(d.Row(3, 1, 5), "<>?@A");
  for (int i = 0; i < kFieldCells; ++i) ASSERT_FALSE(d.app->IsBreakpoint(i));
  EXPECT_EQ(d.Row(30), std::string(80, ' '));  // no run, no panel
  EXPECT_EQ(d.Row(27, 2, 11), "F9-Запуск ");
}

TEST(DebugScreen, F4RunsToTheCursorsCellThenPauses) {
  Debugger d({">1+:v", "^   <"});
  d.F(kF4);
  d.Edit(2, 2);
  EXPECT_EQ(d.Panel(30), "Указатель: столбец 2, строка 2, направление ←");
  EXPECT_EQ(d.Panel(31), "Шагов: 8   Задержка: 0 мс   пауза");
  EXPECT_EQ(d.Attr(2, 2), AttrOf(15, 6));
}

TEST(DebugScreen, PanelShowsStackPointerAndTheCellsOfPAndG) {
  const std::vector<std::string> rows = {R"("A"25p25g.@)"};
  Debugger d(rows);
  d.F(kF4);
  d.Edit(10, 1);
  EXPECT_EQ(d.Panel(30), "Указатель: столбец 10, строка 1, направление →");
  EXPECT_EQ(d.Panel(31), "Шагов: 9   Задержка: 0 мс   пауза");
  EXPECT_EQ(d.Panel(32), "Стек: глубина 101, сверху вниз:");
  EXPECT_EQ(d.Panel(33), " 65=A      0=       0=       0=       0=       0=       0=       0=");
  EXPECT_EQ(d.Panel(37), "Последняя p: x=2 y=5 := 65=A   последняя g: x=2 y=5 = 65=A");
  EXPECT_EQ(d.Row(6, 3, 3), "A");

  // One step on prints; one back and the output is gone again, the value back.
  Debugger e(rows);
  e.F(kF4).F(kF7);
  e.Edit(10, 1);
  EXPECT_EQ(e.Panel(41), " 65");
  EXPECT_EQ(e.Panel(32), "Стек: глубина 100, сверху вниз:");
  Debugger b(rows);
  b.F(kF4).F(kF7).F(kF6);
  b.Edit(10, 1);
  EXPECT_EQ(b.Panel(41), "");
  EXPECT_EQ(b.Panel(33), " 65=A      0=       0=       0=       0=       0=       0=       0=");
  EXPECT_EQ(b.Attr(10, 1), AttrOf(15, 6));
  EXPECT_EQ(b.Row(27, 2, 5), "    ");

  // F5 with no breakpoint goes back to the start; Esc ends the run, "p" undone.
  Debugger s(rows);
  s.F(kF4).F(kF5);
  s.Edit(10, 1);
  EXPECT_EQ(s.Panel(31), "Шагов: 0   Задержка: 0 мс   пауза");
  EXPECT_EQ(s.Panel(37), "Последняя p: нет   последняя g: нет");
  EXPECT_EQ(s.Row(6, 3, 3), " ");
  Debugger q(rows);
  q.F(kF4).keys.Key(27);
  q.Edit(10, 1);
  EXPECT_EQ(q.app->m.Cell(3, 6), 0);
  EXPECT_EQ(q.Row(6, 3, 3), " ");
  EXPECT_EQ(q.Panel(31), "Шагов: 9   Задержка: 0 мс   прервана");

  // A run that halts leaves the panel of its last step, ended.
  Debugger h(rows);
  h.F(kF9);
  h.Edit(10, 1);
  EXPECT_EQ(h.Panel(31), "Шагов: 11   Задержка: 0 мс   завершена");
  EXPECT_EQ(h.Panel(41), " 65");
}

TEST(DebugScreen, OutputHistoryShowsLinesOf78BeyondTheOutputLine) {
  Debugger d({R"(>"A",v)", R"(^    <)"});
  d.F(kF2).F(kF9);
  for (int i = 0; i < 99; ++i) d.keys.Key(' ').Idle(60);  // on to the breakpoint again
  d.Edit(6, 1);
  EXPECT_EQ(d.Panel(41), std::string(78, 'A'));
  EXPECT_EQ(d.Panel(42), std::string(22, 'A'));
  EXPECT_EQ(d.Row(27, 2, 79), std::string(78, 'A'));
  EXPECT_EQ(d.Panel(31).rfind("Шагов: 1 193 ", 0), 0u);
}

TEST(DebugScreen, SpacePausesARunAndGoesOn) {
  Debugger d({">1+:v", "^   <"});
  d.app->m.StepDelay = 10;
  d.F(kF9).keys.Idle(30).Key(' ');
  d.Edit();
  EXPECT_NE(d.Panel(31).find("пауза"), std::string::npos);
  EXPECT_EQ(d.Panel(31).find("Шагов: 0 "), std::string::npos);
}

// A breakpoint belongs to its program: "Новая прога" and a load take them all away, a
// load that fails keeps them.
TEST(DebugScreen, BreakpointsGoWithTheirProgram) {
  testing::TempDir dir;
  Machine other;
  other.Cell(1, 1) = '@';
  testing::WriteFile(dir / "other.bf", FormatProgram(other.Playfield));
  auto anyBreakpoint = [](const Debugger& d) {
    for (int i = 0; i < kFieldCells; ++i)
      if (d.app->IsBreakpoint(i)) return true;
    return false;
  };
  struct Case {
    const char* what;
    std::string keys;  // from the menu, after a breakpoint was set in the editor
    bool kept;
  };
  const Case cases[] = {
      {"new program", "PPP\r", false},
      {"load", "P\r" + Utf8ToCp866(dir / "other.bf") + "\r", false},
      {"failed load", "P\r" + Utf8ToCp866(dir / "missing.bf") + "\r ", true},
      {"cancelled load", "P\r\r", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Debugger d({"1.2.3.4.@"});
    // Then the editor again, its cursor moved off the cell of the breakpoint.
    d.keys.Key(13).Extended(kF2).Extended(kScanF8).Text(c.keys).Key(13).Extended(kScanRight);
    ASSERT_EQ(d.RunDriver(), -1);
    EXPECT_EQ(anyBreakpoint(d), c.kept);
    EXPECT_EQ(d.Attr(12, 5), c.kept ? AttrOf(14, 4) : AttrOf(14, 0));
    EXPECT_EQ(d.Panel(35), "");  // no run, no panel
  }
}

// More breakpoints than the panel's line holds: those that fit, then how many in all.
TEST(DebugScreen, ThePanelCountsTheBreakpointsItCannotList) {
  Debugger d({"1.2.3.4.@"});
  for (uint32_t i = 0; i < 30; ++i) d.app->DebugState().SetBreakpoint(kFieldWidth + i, true);  // row 2
  d.F(kF7);
  d.Edit();
  std::string line = d.Panel(35);
  EXPECT_EQ(line.rfind("Точки останова: (1,2) (2,2) (3,2)", 0), 0u) << line;
  EXPECT_TRUE(line.ends_with(") ... всего 30")) << line;
  EXPECT_EQ(d.Row(35, 80, 80), "║");  // within the frame
}

}  // namespace
}  // namespace setkohod
