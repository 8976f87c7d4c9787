#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "interpreter/run.h"
#include "ui/driver.h"
#include "ui/screen_host.h"

namespace setkohod {
namespace {

using testing::AttrOf;
using testing::Harness;

struct ScreenRunner : Harness {
  explicit ScreenRunner(const std::string& row) {
    StartUp(*app);
    for (size_t i = 0; i < row.size(); ++i) app->m.Cell(static_cast<int>(i + 1), 1) = static_cast<uint8_t>(row[i]);
  }
  RunOutcome Go() {
    ScreenHost host{*app};
    return RunProgram(app->m, host);
  }
  std::string Output() const { return std::string(app->m.OutputLine.view()); }
};

TEST(ScreenRun, TildeWithAnArrowKeyPushesZeroAndTheScanCodeIsDropped) {
  ScreenRunner r("~.@");
  r.keys.Idle(1).Extended(72);  // arrives while "~" waits
  EXPECT_EQ(r.Go().end, RunEnd::Halted);
  EXPECT_EQ(r.Output(), " 0");
  EXPECT_TRUE(r.app->con.keys.empty());
}

TEST(ScreenRun, NumberInputEchoesAtColumn75AndAsksAgainForNoNumber) {
  ScreenRunner r("&.@");
  r.keys.Idle(1).Text("zz").Key(13).Text("300").Key(13);
  EXPECT_EQ(r.Go().end, RunEnd::Halted);
  EXPECT_EQ(r.Output(), "     44");
  EXPECT_EQ(r.Row(27, 2, 8), "     44");
  EXPECT_EQ(r.Row(27, 75, 79), "     ");  // the answer is blanked afterwards
  EXPECT_EQ(r.Row(28, 1, 1), "╚");
}

// However many asks and however long the answers, "&" reads in columns 75-79 of the
// output line: every frame shows the rest of the screen as it was when it first asked.
TEST(ScreenRun, NumberInputNeverDrawsOutsideItsPlace) {
  struct Case {
    const char* name;
    std::vector<std::string> answers;  // each ended by Enter; the last is a number
  };
  const Case cases[] = {
      {"30 empty answers", std::vector<std::string>(30, "")},
      {"ten bytes that are no number", {"abcdefghij"}},
      {"126 bytes and more", {std::string(130, 'z')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenRunner r("&.@");
    r.keys.keepFrames = true;
    r.keys.Idle(1);
    // An idle look before every key: the key is waited for, so a frame shows each.
    auto type = [&r](const std::string& bytes) {
      for (char ch : bytes) r.keys.Idle(1).Key(static_cast<uint8_t>(ch));
      r.keys.Idle(1).Key(13);
    };
    for (const std::string& a : c.answers) type(a);
    type("65");
    EXPECT_EQ(r.Go().end, RunEnd::Halted);
    EXPECT_EQ(r.Output(), "     65");
    // From the first frame of the first ask up to the printing of the answer.
    size_t first = 0;
    while (first < r.keys.shown.size() && r.keys.shown[first].cursorX != 75) ++first;
    ASSERT_LT(first, r.keys.shown.size());
    const Screen& before = r.keys.shown[first];
    EXPECT_EQ(before.cursorY, 27);
    size_t asking = 0;
    for (size_t i = first; i < r.keys.shown.size() && r.keys.shown[i].At(7, 27).ch != '6'; ++i) {
      const Screen& frame = r.keys.shown[i];
      int changed = 0;
      for (int y = 1; y <= 50; ++y)
        for (int x = 1; x <= 80; ++x)
          changed += !(frame.At(x, y) == before.At(x, y)) && !(y == 27 && x >= 75 && x <= 79) && y != 1;
      EXPECT_EQ(changed, 0) << "frame " << i;
      if (frame.cursorY == 27) {
        ++asking;
        EXPECT_GE(frame.cursorX, 75);
        EXPECT_LE(frame.cursorX, 79);
      }
    }
    size_t keysTyped = 2;
    for (const std::string& a : c.answers) keysTyped += a.size() + 1;
    EXPECT_GE(asking, keysTyped);
    // Nothing of the answers is left behind.
    EXPECT_EQ(r.Row(27, 2, 79), "     65" + std::string(71, ' '));
    EXPECT_EQ(r.Row(28, 1, 3), "╚══");
  }
}

TEST(ScreenRun, EscOnAnEmptyAnswerEndsTheRunAndTheGridIsBack) {
  ScreenRunner r("77*0 0p&.@");               // "p" changes the first cell before "&" asks
  r.keys.Idle(1).Text("12").Key(27).Key(27);  // the first Esc erases the answer
  RunOutcome outcome = r.Go();
  EXPECT_NE(outcome.end, RunEnd::Halted);
  EXPECT_EQ(r.app->m.Cell(1, 1), '7');
  EXPECT_EQ(r.Byte(1, 1), '7');
  EXPECT_EQ(r.Row(27, 75, 79), "     ");
  EXPECT_TRUE(r.app->con.keys.empty());
}

TEST(ScreenRun, EscStopsAnEndlessProgramAndTheGridIsDrawnAgain) {
  ScreenRunner r("77*0 0p");
  r.keys.Idle(50).Key(27);
  EXPECT_EQ(r.Go().end, RunEnd::Stopped);
  EXPECT_EQ(r.app->m.Cell(1, 1), '7');
  EXPECT_EQ(r.Byte(1, 1), '7');
  EXPECT_EQ(r.Attr(r.app->m.IpX, r.app->m.IpY), AttrOf(14, 6));
}

TEST(ScreenRun, HighlightFollowsThePointer) {
  ScreenRunner r("1234@");
  r.keys.Idle(3).Key(27);
  r.Go();
  // Before Esc the screen showed the highlight on the cell due next.
  int highlighted = 0;
  for (int x = 1; x <= 80; ++x) highlighted += r.keys.lastFrame.At(x, 1).attr == AttrOf(14, 6);
  EXPECT_EQ(highlighted, 1);
}

TEST(ScreenRun, EveryStepIsShownAtDelayTen) {
  ScreenRunner r("1234@");
  r.app->m.StepDelay = 10;
  uint64_t before = r.keys.frames;
  r.Go();
  EXPECT_GE(r.keys.frames - before, 5u);
}

// At delay 10 a frame is shown before every step: in each, after the first, the cell due
// next is the one highlighted cell, the cells before it are plain and the cursor is
// parked at the top left, output on the way or not.
TEST(ScreenRun, EachFrameShowsThePointerAndTheParkedCursor) {
  ScreenRunner r("\"A\",7.@");
  r.keys.keepFrames = true;
  r.app->m.StepDelay = 10;
  ASSERT_EQ(r.Go().end, RunEnd::Halted);
  ASSERT_GE(r.keys.shown.size(), 7u);
  int last = 1;
  for (const Screen& s : r.keys.shown) {
    std::vector<int> lit;
    for (int i = 1; i <= 80; ++i) {
      if (s.At(i, 1).attr == AttrOf(14, 6)) lit.push_back(i);
    }
    ASSERT_EQ(lit.size(), 1u);
    EXPECT_TRUE(lit[0] == last || lit[0] == last + 1) << lit[0];
    last = lit[0];
    if (lit[0] > 1) {  // a step has been drawn; before, the screen is as the run began
      EXPECT_EQ(s.cursorX, 1);
      EXPECT_EQ(s.cursorY, 1);
      EXPECT_EQ(s.textAttr, AttrOf(14, 6));
    }
  }
  EXPECT_EQ(last, 7);  // the "@"
  EXPECT_EQ(r.Output(), "A 7");
}

// While "~" waits, its cell has been drawn plain: the frames show it so, with the plain
// attribute current and the cursor parked, after output moved the cursor.
TEST(ScreenRun, FramesWhileTildeWaitsShowTheCellDrawnPlain) {
  ScreenRunner r("7.~.@");
  r.keys.keepFrames = true;
  r.keys.Idle(4).Key('a');
  ASSERT_EQ(r.Go().end, RunEnd::Halted);
  EXPECT_EQ(r.Output(), " 7 97");
  int waiting = 0;
  for (const Screen& s : r.keys.shown) {
    bool lit = false;
    for (int i = 1; i <= 80; ++i) lit = lit || s.At(i, 1).attr == AttrOf(14, 6);
    if (lit) continue;
    ++waiting;
    EXPECT_EQ(s.At(3, 1).attr, AttrOf(14, 0));
    EXPECT_EQ(s.textAttr, AttrOf(14, 0));
    EXPECT_EQ(s.cursorX, 1);
    EXPECT_EQ(s.cursorY, 1);
  }
  EXPECT_GE(waiting, 1);
}

TEST(ScreenRun, CtrlBreakEndsAFullSpeedRunWith255) {
  ScreenRunner r("");
  r.keys.Idle(1000).CtrlBreak();
  try {
    r.Go();
    FAIL() << "the run went on";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 255);
  }
}

TEST(ScreenRun, AFullSpeedRunLooksAtKeysOnlyNowAndThen) {
  // The backend is asked for keys once per 4096 key checks, less a varying few, not on
  // every step.
  ScriptedBackend keys;
  Console con(keys, ConsoleTiming{4096, 0, 0});
  auto app = std::make_unique<App>(con);
  StartUp(*app);
  keys.Key(27);
  ScreenHost host{*app};
  RunOutcome out = RunProgram(app->m, host, kNoStepLimit);
  EXPECT_EQ(out.end, RunEnd::Stopped);
  EXPECT_LT(out.steps, 4096u);
  EXPECT_GE(out.steps, 4096u - 512);
}

}  // namespace
}  // namespace setkohod
