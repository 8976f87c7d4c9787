// Debugging mode on the whole screen, through the scripted backend: breakpoints, F4, F7,
// Space, F6 and F5, the panel's contents, and the keys that are the normal mode's.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "debugger/timeline.h"
#include "edit/edit_session.h"
#include "files/program_file.h"
#include "harness.h"
#include "interpreter/step.h"
#include "keys/cp866.h"
#include "keys/key_codes.h"
#include "temp_dir.h"
#include "test_host.h"
#include "ui/debug_mode.h"
#include "ui/debug_panel.h"
#include "ui/debugger.h"
#include "ui/display.h"
#include "ui/driver.h"
#include "ui/editor.h"
#include "ui/editor_keys.h"

namespace setkohod {
namespace {

using testing::AttrOf;
using testing::Harness;

constexpr uint8_t kF2 = kScanF2, kF3 = kScanF3, kF4 = kScanF4, kF5 = kScanF5, kF6 = kScanF6, kF7 = kScanF7,
                  kF8 = kScanF8, kF9 = kScanF9, kF10 = kScanF10;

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
  bool IsBreakpoint(int cell) const {
    return app->debug && app->debug->Session.Marks().IsBreakpoint(static_cast<uint32_t>(cell));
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

// A loop by blocks at delay 0 stores its counter, 255 down to 0, into a marked cell
// and a plain one: every frame shows both with the same value, each in its colour, and
// the frames show the value going down.
TEST(DebugScreen, CellsStoredByBlocksShowInTheirColours) {
  struct Frames : ScriptedBackend {
    std::vector<std::pair<ScreenCell, ScreenCell>> counters;  // (1,5) and (2,5)
    void Present(const Screen& s) override {
      ScriptedBackend::Present(s);
      counters.emplace_back(s.At(1, 5), s.At(2, 5));
    }
  } backend;
  Console con{backend, ConsoleTiming{50, 0, 0}};
  auto app = std::make_unique<App>(con);
  StartUp(*app);
  app->Debug = true;
  testing::PlaceProgram(app->m, {">04g1-:04p:14pv", "^             _@", "", "", "\xff\xff"});
  Timeline& session = app->Debugging().Session;
  session.SetBreakpoint(4 * kFieldWidth + 0, true);  // the counter, a data cell
  try {
    DebugRunProgram(*app, DebugStart::Go);
  } catch (const ScriptEnded&) {
  }
  EXPECT_GT(session.Blocks().blocks, 200u);
  std::set<uint8_t> shown;
  for (auto [marked, plain] : backend.counters) {
    ASSERT_EQ(marked.ch, plain.ch);
    ASSERT_EQ(marked.attr, AttrOf(14, 4));
    ASSERT_EQ(plain.attr, AttrOf(14, 0));
    shown.insert(marked.ch);
  }
  EXPECT_GT(shown.size(), 20u);
}

// Only an extended key is a debugging key: the characters that share the function keys'
// scan codes are typed, in debugging mode too.
TEST(DebugScreen, TheLettersOfTheDebuggingKeysAreTyped) {
  Debugger d({"1.2.3.4.@"});
  d.keys.Text("<>?@A");  // the scan codes of F2, F4, F5, F6 and F7
  d.Edit(1, 3);
  EXPECT_EQ(d.Row(3, 1, 5), "<>?@A");
  for (int i = 0; i < kFieldCells; ++i) ASSERT_FALSE(d.IsBreakpoint(i));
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

// Spaces pressed to go on from breakpoint to breakpoint, more of them than the run
// needs: those after its end type nothing until another key, and the panel says why;
// then Space types as ever. Other keys act at once.
TEST(DebugScreen, SpacesMeantForTheRunNeverTypeAfterItsEnd) {
  for (bool statusShown : {false, true}) {
    SCOPED_TRACE(statusShown ? "the status window shown" : "the panel shown");
    Debugger d({"12345@"});
    for (uint32_t cell : {1u, 2u, 3u}) d.app->Debugging().Session.SetBreakpoint(cell, true);
    d.app->Debugging().StatusShown = statusShown;
    d.F(kF9);
    for (int i = 0; i < 3; ++i) d.keys.Text(" ").Idle(60);  // on to the end
    d.keys.Text("   ").Idle(60).Text("x ");                 // three more, then other keys
    d.Edit();
    EXPECT_EQ(d.app->m.Cell(12, 5), 'x');
    EXPECT_EQ(d.app->m.Cell(13, 5), ' ');
    EXPECT_EQ(d.app->m.Cell(14, 5), 0);
    EXPECT_EQ(d.app->Debugging().Edits.History().Steps(), 2u);
    EXPECT_NE(d.Panel(31).find("завершена"), std::string::npos) << d.Panel(31);

    Debugger said({"12345@"});
    for (uint32_t cell : {1u, 2u, 3u}) said.app->Debugging().Session.SetBreakpoint(cell, true);
    said.app->Debugging().StatusShown = statusShown;
    said.F(kF9);
    for (int i = 0; i < 3; ++i) said.keys.Text(" ").Idle(60);
    said.keys.Text("  ");
    said.Edit();
    EXPECT_EQ(said.app->m.Cell(12, 5), 0);
    EXPECT_NE(said.Row(statusShown ? 37 : kPanelNoteRow, 2, 79).find("Запуск окончен: пробел пишется"),
              std::string::npos)
        << said.Row(statusShown ? 37 : kPanelNoteRow, 2, 79);
  }
  // The normal mode keeps its way: a Space after a run is typed.
  Debugger plain({"1@"}, false);
  plain.keys.Extended(kF9).Idle(60).Text(" ");
  plain.Edit();
  EXPECT_EQ(plain.app->m.Cell(12, 5), ' ');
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
      if (d.IsBreakpoint(i)) return true;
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
    d.keys.Key(13).Extended(kF2).Extended(kF3).Extended(kScanF8).Text(c.keys).Key(13).Extended(kScanRight);
    ASSERT_EQ(d.RunDriver(), -1);
    EXPECT_EQ(anyBreakpoint(d), c.kept);
    EXPECT_EQ(d.app->Debugging().Session.Marks().Any(CellMarks::kWatch), c.kept);
    EXPECT_EQ(d.Attr(12, 5), c.kept ? AttrOf(14, 4) : AttrOf(14, 0));
    EXPECT_EQ(d.Panel(35), "");  // no run, no panel
  }
}

// More breakpoints than the panel's line holds: those that fit, then how many in all.
TEST(DebugScreen, ThePanelCountsTheBreakpointsItCannotList) {
  Debugger d({"1.2.3.4.@"});
  for (uint32_t i = 0; i < 30; ++i) d.app->Debugging().Session.SetBreakpoint(kFieldWidth + i, true);  // row 2
  d.F(kF7);
  d.Edit();
  std::string line = d.Panel(35);
  EXPECT_EQ(line.rfind("Точки останова: (1,2) (2,2) (3,2)", 0), 0u) << line;
  EXPECT_TRUE(line.ends_with(") ... всего 30")) << line;
  EXPECT_EQ(d.Row(35, 80, 80), "║");  // within the frame
}

// The machine after up to n steps of a fresh run by the step loop, with these answers.
std::unique_ptr<Machine> FreshRun(const std::vector<std::string>& rows, uint64_t n,
                                  const std::vector<uint8_t>& answers = {}) {
  auto m = std::make_unique<Machine>();
  testing::PlaceProgram(*m, rows);
  testing::TestHost host(*m);
  host.numbers.assign(answers.begin(), answers.end());
  host.chars.assign(answers.begin(), answers.end());
  BeginRun(*m, host);
  for (uint64_t i = 0; i < n; ++i)
    if (Step(*m, host) != StepEnd::Go) break;
  return m;
}

void ExpectSameMachine(const Machine& a, const Machine& b) {
  EXPECT_EQ(a.Playfield, b.Playfield);
  ASSERT_EQ(a.Stack.Count(), b.Stack.Count());
  for (int i = 1; i <= a.Stack.Count(); ++i) ASSERT_EQ(a.Stack.Slot(i), b.Stack.Slot(i)) << "slot " << i;
  EXPECT_EQ(a.IpX, b.IpX);
  EXPECT_EQ(a.IpY, b.IpY);
  EXPECT_EQ(a.IpDir, b.IpDir);
  EXPECT_EQ(a.StringMode, b.StringMode);
  EXPECT_EQ(a.OutputLine.view(), b.OutputLine.view());
}

// After each kind of end the editor comes back with the panel saying how the run ended;
// F6 there opens the run a step before its end, as a fresh run of as many steps leaves
// it, and every paused key works from there.
TEST(DebugScreen, F6InTheEditorOpensTheLastRunAStepBeforeItsEnd) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    std::string ending;  // the keys that end it, after F9
    const char* said;
    uint64_t steps;  // the run's steps at its end
  };
  const std::vector<std::string> loop = {R"(>1+:"x"p v)", R"(^        <)"};
  const Case cases[] = {
      {"halt", {R"("A"25p25g.@)"}, "", "завершена", 11},
      {"division by zero", {"12+.25*0/.@"}, "", "деление на ноль", 9},
      {"Esc", loop, "\x1b", "прервана", 0},
      {"Esc at an input", {"1&.@"}, "\x1b", "прервана", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Debugger ended(c.rows);
    ended.F(kF9).keys.Idle(5).Text(c.ending).Idle(60);
    ended.Edit();
    EXPECT_NE(ended.Panel(31).find(c.said), std::string::npos) << ended.Panel(31);
    EXPECT_EQ(ended.Panel(49), "F6-Открыть запуск  F9-Запуск  F7-По шагам  F1-Клавиши  F8-Меню");
    uint64_t steps = ended.app->Debugging().Session.Step();
    if (c.steps > 0) {
      EXPECT_EQ(steps, c.steps);
    }
    ASSERT_GT(steps, 0u);

    Debugger opened(c.rows);
    opened.F(kF9).keys.Idle(5).Text(c.ending).Idle(60);
    opened.F(kF6);
    opened.Edit();
    EXPECT_NE(opened.Panel(31).find("пауза"), std::string::npos) << opened.Panel(31);
    EXPECT_EQ(opened.app->Debugging().Session.Step(), steps - 1);
    ExpectSameMachine(opened.app->m, *FreshRun(c.rows, steps - 1));
    EXPECT_EQ(opened.Attr(opened.app->m.IpX, opened.app->m.IpY), AttrOf(15, 6));

    // Two steps back and one on, from there.
    Debugger again(c.rows);
    again.F(kF9).keys.Idle(5).Text(c.ending).Idle(60);
    again.F(kF6).F(kF6).F(kF6).F(kF7);
    again.Edit();
    if (steps >= 3) {
      ExpectSameMachine(again.app->m, *FreshRun(c.rows, steps - 2));
    }

    // Left again, by Esc after a step back or by going on to the end, the run keeps its
    // own end: the editor names it, and F6 opens the same step again. (A run that was
    // stopped by Esc goes on past its stop, to where Esc stops it again.)
    for (bool back : {true, false}) {
      SCOPED_TRACE(back ? "back, then Esc" : "on to the end");
      auto LeftAgain = [&](Debugger& left) {
        left.F(kF9).keys.Idle(5).Text(c.ending).Idle(60);
        left.F(kF6);
        if (back)
          left.F(kF6).keys.Text("\x1b").Idle(60);
        else
          left.keys.Text(" ").Idle(5).Text(c.ending).Idle(60);
      };
      bool ownEnd = back || c.steps > 0;
      Debugger named(c.rows);
      LeftAgain(named);
      named.Edit();
      if (ownEnd) {
        EXPECT_EQ(named.Panel(31), ended.Panel(31));
      }
      Debugger reopened(c.rows);
      LeftAgain(reopened);
      reopened.F(kF6);
      reopened.Edit();
      const Timeline& d = reopened.app->Debugging().Session;
      EXPECT_EQ(d.Step(), d.EndStep() - 1);
      if (ownEnd) {
        EXPECT_EQ(d.EndStep(), steps);
      } else {
        EXPECT_GT(d.EndStep(), steps);
      }
    }
  }
  // Once the grid is changed the recording is gone: F6 opens nothing, the panel no
  // longer offers it, and F6 says why.
  Debugger changed({"12+.@"});
  changed.F(kF9).keys.Text("7");
  changed.Edit(9, 1);
  EXPECT_EQ(changed.Panel(49), "F9-Запуск  F7-По шагам  F1-Клавиши  F8-Меню");
  changed.F(kF6);
  changed.Edit(9, 1);
  EXPECT_EQ(changed.Row(1, 1, 9), "12+.@   7");
  EXPECT_NE(changed.Panel(31).find("завершена"), std::string::npos);
  EXPECT_EQ(changed.Panel(39), "Сетка изменена после запуска: F6 его уже не откроет");
  // Undone, the grid is the run's again: F6 is offered and opens it.
  changed.keys.Key(kKeyCtrlZ);
  changed.Edit(9, 1);
  EXPECT_EQ(changed.Panel(49), "F6-Открыть запуск  F9-Запуск  F7-По шагам  F1-Клавиши  F8-Меню");
}

// The answer's place at the right of the output line, blanked after the answer, is in
// the output line's colours in both modes, while the run goes on printing nothing.
TEST(DebugScreen, TheAnswersPlaceIsBlankedInTheOutputsColours) {
  for (const char* program : {"&>v", "~>v"}) {
    SCOPED_TRACE(program);
    std::vector<uint8_t> attrs[2];
    for (bool debug : {false, true}) {
      Debugger d({program, " ^<"}, debug);
      d.keys.idleLimit = 200;  // the run goes on for ever
      d.keys.Extended(kF9).Idle(60).Text("42\r");
      d.Edit();
      for (int x = 75; x <= 79; ++x) {
        EXPECT_EQ(d.Row(27, x, x), " ");
        attrs[debug].push_back(d.Attr(x, 27));
      }
    }
    EXPECT_EQ(attrs[1], attrs[0]);
    EXPECT_EQ(attrs[0][0] >> 4, 0) << "on black";
  }
}

// While "&" or "~" waits the panel says so and the pointer's cell is highlighted;
// function keys and Space never go into the answer; F6 leaves the wait one step back,
// Space leaves it paused where it waits.
TEST(DebugScreen, InputWaitsSayWhatTheyWaitForAndKeepFunctionKeysOut) {
  Debugger waits({"1&.@"});
  waits.F(kF9).keys.Text("4");
  waits.Edit();
  EXPECT_EQ(waits.Panel(31), "Шагов: 1   Задержка: 0 мс   ждёт число");
  EXPECT_EQ(waits.Attr(2, 1), AttrOf(14, 6));
  EXPECT_EQ(waits.Panel(49), "Ответ и Enter  F6-Назад  Пробел-Пауза  Esc-Стоп");

  Debugger number({"1&.@"});
  number.F(kF9).keys.Text("1").Extended(kF2).Extended(kF7).Text("2\r").Idle(60);
  number.Edit();
  EXPECT_EQ(number.Panel(41), " 12");  // what the run printed
  EXPECT_NE(number.Panel(31).find("завершена"), std::string::npos);

  Debugger character({"1~.@"});
  character.F(kF9).keys.Extended(kF5).Extended(kF2).Text("A").Idle(60);
  character.Edit();
  EXPECT_EQ(character.Panel(41), " 65");
  Debugger waitsForChar({"1~.@"});
  waitsForChar.F(kF9);
  waitsForChar.Edit();
  EXPECT_EQ(waitsForChar.Panel(31), "Шагов: 1   Задержка: 0 мс   ждёт символ");

  for (uint8_t at : {uint8_t{'&'}, uint8_t{'~'}}) {
    std::vector<std::string> rows = {std::string("1") + static_cast<char>(at) + ".@"};
    SCOPED_TRACE(rows[0]);
    Debugger back(rows);
    back.F(kF9).F(kF6);
    back.Edit();
    EXPECT_EQ(back.Panel(31), "Шагов: 0   Задержка: 0 мс   пауза");
    Debugger paused(rows);
    paused.F(kF9).keys.Key(' ').Idle(60);
    paused.Edit();
    EXPECT_EQ(paused.Panel(31), "Шагов: 1   Задержка: 0 мс   пауза");
    EXPECT_EQ(paused.app->m.IpX, 2);
    // The answer is asked for again, and taken, when the run goes on.
    Debugger on(rows);
    on.F(kF9).keys.Key(' ').Idle(60).Key(' ').Idle(60).Text("5\r").Idle(60);
    on.Edit();
    EXPECT_EQ(on.Panel(41), at == '&' ? " 5" : " 53");
  }
}

// While paused the arrows move a cursor of its own, drawn apart from the pointer; F2, F3
// and F4 act on its cell, and the panel shows what it holds.
TEST(DebugScreen, ThePausedCursorIsItsOwn) {
  Debugger d({"12+.@"});
  d.F(kF7).keys.Extended(kScanRight).Extended(kScanRight);
  d.F(kF2).F(kF3);
  d.Edit();
  EXPECT_EQ(d.Attr(1, 1), AttrOf(14, 6));  // the pointer
  EXPECT_EQ(d.Attr(3, 1), AttrOf(14, 3));  // the cursor
  EXPECT_EQ(d.Panel(38), "Курсор: (3,1), x=2 y=0: 43=+");
  EXPECT_TRUE(d.IsBreakpoint(2));
  EXPECT_FALSE(d.IsBreakpoint(0));
  EXPECT_TRUE(d.app->Debugging().Session.Marks().IsWatched(2));
  EXPECT_EQ(d.Panel(35), "Точки останова: (3,1)");
  EXPECT_EQ(d.Panel(36), "Наблюдение: (3,1)");

  // Ctrl and an arrow move it as the arrow does; Ctrl-Right's code is never the speed
  // key "t" it equals.
  Debugger ctrl({"12+.@"});
  ctrl.F(kF7).keys.Extended(kScanCtrlRight).Extended(kScanCtrlRight).Extended(kScanCtrlDown);
  ctrl.Edit();
  EXPECT_EQ(ctrl.Panel(38), "Курсор: (3,2), x=2 y=1: 0=");
  EXPECT_EQ(ctrl.app->m.StepDelay, 0);

  // The mouse: a click moves the cursor, a double click sets a breakpoint, a right click
  // or Ctrl and a click runs on to the cell.
  using K = MouseEvent::Kind;
  Debugger click({"12+.@"});
  click.F(kF7).keys.Mouse({K::Press, 0, false, 3, 1}).Mouse({K::Release, 0, false, 3, 1});
  click.Edit();
  EXPECT_EQ(click.Panel(38), "Курсор: (3,1), x=2 y=0: 43=+");
  EXPECT_FALSE(click.IsBreakpoint(2));
  Debugger twice({"12+.@"});
  twice.F(kF7).keys.Mouse({K::Press, 0, false, 3, 1}).Mouse({K::Press, 0, false, 3, 1});
  twice.Edit();
  EXPECT_TRUE(twice.IsBreakpoint(2));
  for (bool ctrl : {false, true}) {
    Debugger runTo({"12+.@"});
    runTo.F(kF7).keys.Mouse({K::Press, static_cast<uint8_t>(ctrl ? 0 : 2), ctrl, 4, 1}).Idle(60);
    runTo.Edit();
    EXPECT_EQ(runTo.Panel(31), "Шагов: 3   Задержка: 0 мс   пауза") << ctrl;
  }

  // Home, End, Page Up and Page Down: to the grid's edges.
  const std::pair<std::vector<uint8_t>, const char*> jumps[] = {
      {{kScanEnd, kScanPageDown}, "Курсор: (80,25), x=79 y=24: 0="},
      {{kScanRight, kScanPageDown, kScanHome}, "Курсор: (1,25), x=0 y=24: 0="},
      {{kScanEnd, kScanPageDown, kScanPageUp}, "Курсор: (80,1), x=79 y=0: 0="},
  };
  for (const auto& [scans, panel] : jumps) {
    Debugger j({"12+.@"});
    j.F(kF7);
    for (uint8_t scan : scans) j.keys.Extended(scan);
    j.Edit();
    EXPECT_EQ(j.Panel(38), panel);
  }

  Debugger f4({"12+.@"});
  f4.F(kF7).keys.Extended(kScanRight).Extended(kScanRight).Extended(kScanRight);
  f4.F(kF4);
  f4.Edit();
  EXPECT_EQ(f4.Panel(31), "Шагов: 3   Задержка: 0 мс   пауза");
  EXPECT_EQ(f4.Attr(4, 1), AttrOf(15, 6));  // the cursor follows the pointer again
  EXPECT_EQ(f4.Attr(2, 1), AttrOf(14, 0));
}

// Ctrl-G goes to the step asked for, back or on, as a fresh run of as many steps; F8
// goes on again to the furthest step reached, whatever jumps back came between. Going on
// stops early where an answer never given is asked for.
TEST(DebugScreen, CtrlGGoesToAStepAndF8BackToTheFurthest) {
  const std::vector<std::string> rows = {R"(>1+:"x"p v)", R"(^  ? #   <)", R"(   >     ^)"};
  struct Case {
    std::vector<uint64_t> jumps;  // Ctrl-G to each in turn
    std::vector<uint8_t> then;    // then these function keys
    uint64_t expected;
  };
  const Case cases[] = {
      {{1000}, {}, 1000},
      {{1000, 10}, {}, 10},
      {{1000, 10, 5000}, {}, 5000},
      {{3000, 100}, {kF6, kF6, kF5, kF8}, 3000},
      {{3000, 2999, 40}, {kF7, kF10, kF8}, 3000},
      {{200, 100}, {kF8, kF6, kF8}, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.jumps));
    Debugger d(rows);
    d.F(kF7);
    // A jump on runs, and takes the keys it finds: the next come once it has paused.
    for (uint64_t n : c.jumps) d.keys.Key(kKeyCtrlG).Text(std::to_string(n) + "\r").Idle(100000);
    for (uint8_t f : c.then) d.F(f);
    d.Edit();
    EXPECT_EQ(d.app->Debugging().Session.Step(), c.expected);
    ExpectSameMachine(d.app->m, *FreshRun(rows, c.expected));
  }
  // "+" and "-": steps on or back from the step shown, back at most to the start.
  const std::pair<std::vector<std::string>, uint64_t> relative[] = {
      {{"1000", "+500"}, 1500},
      {{"1000", " - 2 00"}, 800},
      {{"1000", "-5000"}, 0},
      {{"+12", "+12", "-4"}, 20},
  };
  for (const auto& [typed, expected] : relative) {
    SCOPED_TRACE(::testing::PrintToString(typed));
    Debugger d(rows);
    d.F(kF7);
    for (const std::string& t : typed) d.keys.Key(kKeyCtrlG).Text(t + "\r").Idle(100000);
    d.Edit();
    EXPECT_EQ(d.app->Debugging().Session.Step(), expected);
    ExpectSameMachine(d.app->m, *FreshRun(rows, expected));
  }
  // On past the end of a run that halts: a step before it.
  Debugger halts({"12+.@"});
  halts.F(kF7).keys.Key(kKeyCtrlG).Text("1 000\r").Idle(60);
  halts.Edit();
  EXPECT_EQ(halts.Panel(31), "Шагов: 4   Задержка: 0 мс   пауза");
  // On to an "&" that was never answered: paused before it.
  Debugger asks({"12+&.@"});
  asks.F(kF7).keys.Key(kKeyCtrlG).Text("5\r").Idle(60);
  asks.Edit();
  EXPECT_EQ(asks.Panel(31), "Шагов: 3   Задержка: 0 мс   пауза");
  EXPECT_EQ(asks.app->m.IpX, 4);
}

// F10 goes back to the step right after the last "p" into the cursor's cell, or says it
// was never written and stays.
TEST(DebugScreen, F10GoesToTheLastWriteOfTheCursorsCell) {
  const std::vector<std::string> rows = {R"("A"25p25g.@)"};
  Debugger d(rows);
  d.F(kF4);  // to (10,1), nine steps in
  for (int i = 0; i < 5; ++i) d.keys.Extended(kScanDown);
  for (int i = 0; i < 7; ++i) d.keys.Extended(kScanLeft);
  d.F(kF10);
  d.Edit(10, 1);
  EXPECT_EQ(d.Panel(31), "Шагов: 6   Задержка: 0 мс   пауза");
  ExpectSameMachine(d.app->m, *FreshRun(rows, 6));
  EXPECT_EQ(d.Panel(38), "Курсор: (3,6), x=2 y=5: 65=A");

  Debugger never(rows);
  never.F(kF4).keys.Extended(kScanDown);
  never.F(kF10);
  never.Edit(10, 1);
  EXPECT_EQ(never.Panel(31), "Шагов: 9   Задержка: 0 мс   пауза");
  EXPECT_EQ(never.Panel(39), "Ячейка x=9 y=1 в этом запуске не записывалась");

  // Written later in the run, not before the step shown: it says so.
  Debugger later(rows);
  later.F(kF4);
  for (int i = 0; i < 5; ++i) later.keys.Extended(kScanDown);
  for (int i = 0; i < 7; ++i) later.keys.Extended(kScanLeft);
  later.F(kF10).F(kF6).F(kF6).F(kF10);  // to step 6, back to 4, then F10 again
  later.Edit(10, 1);
  EXPECT_EQ(later.Panel(31), "Шагов: 4   Задержка: 0 мс   пауза");
  EXPECT_EQ(later.Panel(39), "Ячейка x=2 y=5 до этого шага не записывалась (записана позже)");
}

// The page of keys in the help viewer's style, within its box, and the editor whole
// again after it.
TEST(DebugScreen, F1ShowsThePageOfDebuggingKeys) {
  Debugger d({"12+.@"});
  d.F(kScanF1);
  d.Edit();
  EXPECT_EQ(d.Row(1, 31, 45), "Клавиши отладки");
  EXPECT_EQ(d.Row(3, 2, 42), "Клавиши режима отладки (setkohod --debug)");
  bool f10 = false;
  for (int y = 2; y <= 48; ++y) {
    f10 = f10 || d.Row(y).find("F10 ") != std::string::npos;
    EXPECT_EQ(d.Row(y, 80, 80), "║") << "row " << y;  // every line within the box
  }
  EXPECT_TRUE(f10);

  Debugger back({"12+.@"});
  back.F(kScanF1).keys.Key(kKeyEsc);
  back.Edit();
  EXPECT_EQ(back.Row(1, 1, 5), "12+.@");
  EXPECT_EQ(back.Row(27, 2, 29), "F9-Запуск F8-Меню F1-Клавиши");
  EXPECT_EQ(back.Row(30), std::string(80, ' '));

  // While paused too; Esc goes back to the paused run as it was.
  Debugger paused({"12+.@"});
  paused.F(kF7).F(kF7).F(kF7).F(kF7).F(kScanF1);
  paused.Edit();
  EXPECT_EQ(paused.Row(1, 31, 45), "Клавиши отладки");
  Debugger resumed({"12+.@"});
  resumed.F(kF7).F(kF7).F(kF7).F(kF7);
  resumed.Edit();
  Debugger left({"12+.@"});
  left.F(kF7).F(kF7).F(kF7).F(kF7).F(kScanF1).keys.Key(kKeyEsc).Idle(60);
  left.Edit();
  for (int y = 1; y <= 50; ++y) EXPECT_EQ(left.Row(y), resumed.Row(y)) << "row " << y;
  EXPECT_EQ(left.app->Debugging().Session.Step(), 3u);
}

// Shift-F2 takes every breakpoint and watch away, in the editor and while paused.
TEST(DebugScreen, ShiftF2ClearsBreakpointsAndWatches) {
  for (bool paused : {false, true}) {
    SCOPED_TRACE(paused);
    Debugger d({"1.2.3.4.@"});
    d.F(kF2).keys.Extended(kScanRight);
    d.F(kF3);
    if (paused) d.F(kF7);
    d.F(kScanShiftF2);
    d.Edit(5, 1);
    for (int i = 0; i < kFieldCells; ++i) {
      ASSERT_FALSE(d.IsBreakpoint(i));
      ASSERT_FALSE(d.app->Debugging().Session.Marks().IsWatched(static_cast<uint32_t>(i)));
    }
    EXPECT_EQ(d.Attr(5, 1) & 0x70, 0x00);
    EXPECT_EQ(d.Attr(6, 1) & 0x70, paused ? 0x00 : 0x60);  // plain, or under the editor's cursor
  }
}

// At the slowest speed Space pauses the run at once, not after the step's 30 s.
TEST(DebugScreen, SpaceActsAtOnceDuringTheSlowestSpeedsDelay) {
  Debugger d({"1.2.3.@"});
  d.app->m.StepDelay = 30000;
  d.F(kF9).keys.Key(' ');
  d.Edit();
  EXPECT_EQ(d.Panel(31), "Шагов: 0   Задержка: 30000 мс   пауза");
  EXPECT_LT(d.keys.NowMs(), 1000u);
}

// Tab: the grid coloured by how many times each cell has executed up to the step shown,
// code never executed in blue, and the cursor cell's exact count; again, the plain look.
TEST(DebugScreen, TabShowsTheHeatMapOfTheStepShown) {
  const std::vector<std::string> rows = {">1+:v", "^   <", "@"};
  Debugger d(rows);
  d.F(kF7).keys.Key(kKeyCtrlG).Text("25\r").Idle(100000).Key(kKeyTab).Idle(60);
  d.Edit();
  EXPECT_EQ(d.Attr(2, 1), AttrOf(14, 2));                                    // executed 3 times
  EXPECT_EQ(d.Attr(1, 3), AttrOf(14, 1));                                    // "@", never
  EXPECT_EQ(d.Attr(2, 3), AttrOf(14, 0));                                    // empty, never
  EXPECT_EQ(d.Panel(38), "Курсор: (5,2), x=4 y=1: 60=<, выполнена 2 раза");  // the pointer's, before its 3rd
  EXPECT_EQ(d.Panel(39).rfind("Карта: синий 0", 0), 0u);

  // One step back: counts of that step.
  Debugger back(rows);
  back.F(kF7).keys.Key(kKeyCtrlG).Text("25\r").Idle(100000).Key(kKeyTab).Idle(60);
  back.F(kF6).keys.Extended(kScanLeft).Idle(60);
  back.Edit();
  EXPECT_EQ(back.Panel(38), "Курсор: (4,1), x=3 y=0: 58=:, выполнена 3 раза");

  // Tab again: the plain look.
  Debugger plain(rows);
  plain.F(kF7).keys.Key(kKeyTab).Idle(60).Key(kKeyTab).Idle(60);
  plain.Edit();
  EXPECT_EQ(plain.Attr(1, 3), AttrOf(14, 0));
  EXPECT_EQ(plain.Panel(38), "Курсор: (1,1), x=0 y=0: 62=>");

  // In the editor after a run ended: the map of its end, the editor cursor's count; a
  // change of the grid takes the map away.
  Debugger editor(rows);
  editor.F(kF9).keys.Idle(5).Key(kKeyEsc).Idle(60).Key(kKeyTab);
  editor.Edit(1, 1);
  uint64_t steps = editor.app->Debugging().Session.EndStep();
  ASSERT_GT(steps, 20u);
  EXPECT_EQ(editor.Attr(1, 3), AttrOf(14, 1));
  EXPECT_EQ(editor.Panel(38), "Курсор: (1,1), x=0 y=0: 62=>, выполнена " + GroupedNumber((steps + 9) / 10) +
                                  Harness::Glyphs(TimesWord((steps + 9) / 10)));
  editor.keys.Text("7");
  editor.Edit(1, 3);
  EXPECT_FALSE(editor.app->Debugging().HeatView);
  EXPECT_EQ(editor.Attr(1, 3) & 0x70, 0x00);

  // The editor's status window names the run's end and gives the count too.
  Debugger status(rows);
  status.F(kF9).keys.Idle(5).Key(kKeyEsc).Idle(60).Key(kKeyTab).Extended(kScanF12);
  status.Edit(1, 1);
  EXPECT_EQ(status.Panel(31), "Последний запуск: прервана, шагов " +
                                  GroupedNumber(status.app->Debugging().Session.EndStep()) +
                                  " (F6 - открыть, Tab - карта)");
  EXPECT_EQ(status.Panel(32).rfind("Курсор: (1,1), x=0 y=0: 62=>, выполнена ", 0), 0u) << status.Panel(32);
}

TEST(DebugScreen, CountsTakeTheirRussianWord) {
  const std::pair<uint64_t, const char*> cases[] = {
      {0, " раз"},
      {1, " раз"},
      {2, " раза"},
      {4, " раза"},
      {5, " раз"},
      {11, " раз"},
      {12, " раз"},
      {14, " раз"},
      {21, " раз"},
      {22, " раза"},
      {104, " раза"},
      {112, " раз"},
      {1000000000002, " раза"},
  };
  for (const auto& [n, word] : cases) EXPECT_EQ(Harness::Glyphs(TimesWord(n)), word) << n;
}

}  // namespace
}  // namespace setkohod
