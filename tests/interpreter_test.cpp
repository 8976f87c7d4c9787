/*
 * Tests the interpreter from its parts up to whole runs: the bounded value stack, pointer moves,
 * the grid backup and random draws, then commands and the run loop. Most program tests place rows
 * of text on a Machine and run it with a TestHost, which supplies scripted keys and answers and
 * records what is drawn. They then compare the outcome, the output line, the pointer, the stack or
 * the grid. Exact results for random programs are possible because a new Machine starts with the
 * same sequence of draws.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "interpreter/machine.h"
#include "interpreter/run.h"
#include "test_host.h"

namespace setkohod {
namespace {

using testing::PlaceProgram;
using testing::TestHost;

// The stack as the shifting description has it, 2999 moves a push, for comparison.
struct ShiftingStack {
  // slot[0] is the top. The array has no count: places without a value simply hold 0.
  uint8_t slot[ValueStack::kSlots] = {};
  void Push(uint8_t v) {
    // Runs from the deep end so that each value is copied before it is overwritten; the deepest
    // one falls off.
    for (int i = ValueStack::kSlots - 1; i > 0; --i) slot[i] = slot[i - 1];
    slot[0] = v;
  }
  uint8_t Pop() {
    uint8_t v = slot[0];
    for (int i = 1; i < ValueStack::kSlots; ++i) slot[i - 1] = slot[i];
    // A zero enters at the bottom, so popping an empty stack gives 0 instead of failing.
    slot[ValueStack::kSlots - 1] = 0;
    return v;
  }
};

TEST(ValueStack, PopsOfAFreshStackYieldZero) {
  ValueStack s;
  // More pops than the stack has slots: the count has to stay at 0 and not run below it.
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(s.Pop(), 0);
  EXPECT_EQ(s.Count(), 0);
}

TEST(ValueStack, HoldsExactly3000Values) {
  auto s = std::make_unique<ValueStack>();
  for (int i = 0; i < 3000; ++i) s->Push(1);
  // Push number 3001 drops the deepest 1, so the pops give 2, then 2999 ones, then 0. One slot too
  // many would show as another 1 at the end.
  s->Push(2);
  EXPECT_EQ(s->Pop(), 2);
  for (int i = 0; i < 2999; ++i) ASSERT_EQ(s->Pop(), 1) << i;
  EXPECT_EQ(s->Pop(), 0);

  s = std::make_unique<ValueStack>();
  s->Push(7);
  for (int i = 0; i < 2999; ++i) s->Push(1);
  EXPECT_EQ(s->Slot(3000), 7);  // still the 3000th value
  s->Push(1);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(s->Pop(), 1);  // the 7 is gone
  EXPECT_EQ(s->Pop(), 0);
}

TEST(ValueStack, BehavesAsTheShiftingStackUnderRandomUse) {
  auto fast = std::make_unique<ValueStack>();
  auto slow = std::make_unique<ShiftingStack>();
  std::mt19937 rng(12345);
  // Long runs of pushes slide the window through the whole buffer many times.
  for (int round = 0; round < 60; ++round) {
    // Of 2000 operations a round, 90% pushes add about 1600 values, 50% keep the level, and 20%
    // take away about 1200. The level thus climbs over the rounds until pushes also meet the limit
    // of 3000.
    int pushBias = round % 3 == 0 ? 90 : round % 3 == 1 ? 50 : 20;
    for (int i = 0; i < 2000; ++i) {
      if (static_cast<int>(rng() % 100) < pushBias) {
        auto v = static_cast<uint8_t>(rng());
        fast->Push(v);
        slow->Push(v);
      } else {
        ASSERT_EQ(fast->Pop(), slow->Pop()) << "round " << round << " op " << i;
      }
    }
  }
  // Slot counts from 1 at the top, the array from 0. This also compares values that no pop has
  // reached.
  for (int i = 1; i <= ValueStack::kSlots; ++i) ASSERT_EQ(fast->Slot(i), slow->slot[i - 1]);
}

TEST(Machine, StepIpWrapsOnTheTorus) {
  struct {
    uint8_t dir, x, y, wantX, wantY;
  } cases[] = {
      {DirRight, 80, 7, 1, 7}, {DirRight, 5, 7, 6, 7}, {DirLeft, 1, 7, 80, 7}, {DirLeft, 5, 7, 4, 7},
      {DirUp, 9, 1, 9, 25},    {DirUp, 9, 5, 9, 4},    {DirDown, 9, 25, 9, 1}, {DirDown, 9, 24, 9, 25},
      {0, 9, 9, 9, 9},         {5, 9, 9, 9, 9},
  };
  // The last two cases use codes that are none of the four directions; the pointer then has to
  // stay where it is.
  for (const auto& c : cases) {
    Machine m;
    m.IpDir = c.dir;
    m.IpX = c.x;
    m.IpY = c.y;
    StepIp(m);
    EXPECT_EQ(m.IpX, c.wantX) << int(c.dir);
    EXPECT_EQ(m.IpY, c.wantY) << int(c.dir);
  }
}

TEST(Machine, BackupRestoresEveryByte) {
  auto m = std::make_unique<Machine>();
  // 7 and 256 have no common factor, so the pattern goes through all 256 byte values before it
  // repeats.
  for (int i = 0; i < kFieldCells; ++i) m->Playfield[i] = static_cast<uint8_t>(i * 7);
  auto original = m->Playfield;
  SaveBackup(*m);
  m->Playfield.fill(0x55);
  RestoreBackup(*m);
  EXPECT_EQ(m->Playfield, original);
}

TEST(Machine, RandomDrawsAndDirections) {
  Machine m;
  std::vector<int> draws;
  for (int i = 0; i < 8; ++i) draws.push_back(RandomBelow(m, 4));
  // The sequence a new Machine gives. Changing the generator, its starting state or the number of
  // draws per command breaks this test and the random example below.
  EXPECT_EQ(draws, (std::vector<int>{0, 0, 3, 0, 1, 2, 1, 0}));

  Machine fresh;
  TestHost host(fresh);
  std::vector<int> dirs;
  for (int i = 0; i < 8; ++i) {
    fresh.IpX = fresh.IpY = 1;
    ExecuteCommand(fresh, host, '?');
    dirs.push_back(fresh.IpDir);
  }
  // The same draws seen through "?": 0 is up, 1 right, 2 down and 3 left, with one draw for each
  // command.
  EXPECT_EQ(dirs, (std::vector<int>{DirUp, DirUp, DirLeft, DirUp, DirRight, DirDown, DirRight, DirUp}));
}

struct ProgramCase {
  const char* name;
  std::vector<std::string> rows;
  std::string want;  // OutputLine at "@"
  std::vector<uint8_t> numbers = {};
  std::vector<uint8_t> chars = {};
};

std::string RunCase(const ProgramCase& c, RunOutcome* outcome = nullptr) {
  auto m = std::make_unique<Machine>();
  PlaceProgram(*m, c.rows);
  TestHost host(*m);
  host.numbers.assign(c.numbers.begin(), c.numbers.end());
  host.chars.assign(c.chars.begin(), c.chars.end());
  // The step limit turns a program that never reaches "@" into a failed check instead of a test
  // that hangs.
  RunOutcome out = RunProgram(*m, host, 10'000'000);
  if (outcome) *outcome = out;
  EXPECT_EQ(out.end, RunEnd::Halted) << c.name;
  return std::string(m->OutputLine.view());
}

TEST(Commands, ProgramsGiveTheirOutput) {
  // Values are bytes: 1 - 2 gives 255, and 20 * 20 = 400 gives 400 - 256 = 144, which is the byte
  // 0x90 that a later case prints. Where a case prints 0 without pushing it, the value comes from
  // below the program's own. In the last case "_" in column 1 goes left and wraps to the "." in
  // column 80, then meets "@" in column 79. The quoted empty cell needs an explicit length because
  // its row contains a zero byte.
  const ProgramCase cases[] = {
      {"subtract wraps", {"12-.@"}, " 255"},
      {"add, duplicate, multiply", {"99+2+:*.@"}, " 144"},
      {"divide", {"92/.@"}, " 4"},
      {"remainder", {"92%.@"}, " 1"},
      {"greater", {"21`.@"}, " 1"},
      {"not greater", {"12`.@"}, " 0"},
      {"apostrophe compares too", {"21'.@"}, " 1"},
      {"not", {"0!.5!.@"}, " 1 0"},
      {"swap", {"123\\ ...@"}, " 2 3 1"},
      {"duplicate", {"5:..@"}, " 5 5"},
      {"drop", {"12$.@"}, " 1"},
      {"trampoline", {">#1.@"}, " 0"},
      {"put and get", {"88*1+92p92g,@"}, "A"},
      {"control bytes are not printed", {"55+,@"}, ""},
      {"code page 866 byte", {"99+2+:*,@"}, "\x90"},
      {"letters do nothing", {"a1.@"}, " 1"},
      {"number input, large", {"&.@"}, "     44", {44}},
      {"number input, negative", {"&.@"}, "     255", {255}},
      {"key input", {"~.@"}, " 97", {}, {'a'}},
      {"capital V goes down", {"V", ".", "@"}, " 0"},
      {"capital P and G", {"88*1+92P92G,@"}, "A"},
      {"string mode pushes @", {"\"@\".@"}, " 64"},
      {"quoted space", {"\" \",@"}, " "},
      {"quoted empty cell", {std::string("\"\0\",@", 5)}, ""},
      {"vertical if", {"v", "0", "|", ".", "@"}, " 0"},
      {"underscore zero goes right", {"0_1.@"}, " 1"},
      {"underscore non-zero goes left", {"v", "1", "_" + std::string(77, ' ') + "@."}, " 0"},
  };
  for (const ProgramCase& c : cases) EXPECT_EQ(RunCase(c), c.want) << c.name;
}

TEST(Commands, HelpExamples) {
  EXPECT_EQ(RunCase({"hello world", {">                          v", "@,,,,,,,,,,,,\"Hello World!\"<"}, ""}),
            "Hello World!");
  std::vector<std::string> fib = {
      "62*1+v>01p001>+v>\\:02p\\:02gv",
      "     0       ^             <",
      "     .         :p",
      "     \"         .1",
      "        v 0,\" \"<0",
      "     \"  >1g12-+:|",
      "     ,          @",
      "     >^",
  };
  // Ends at 233, the last Fibonacci number that fits a byte; the next, 377, would wrap to 121.
  EXPECT_EQ(RunCase({"fibonacci", fib, ""}), " 0  1  1  2  3  5  8  13  21  34  55  89  144  233 ");
}

TEST(Commands, RandomExamplePrintsItsFirstSevenNumbers) {
  std::vector<std::string> rows = {
      " vv  <      <", "     2",     "     ^  v<", "  v1<?>3v4", "     ^   ^",    " >  >?>  ?>5^",
      "     v   v",    "  v9<?>7v6", "     v  v<", "     8",     "  .  >  >   ^", " ^<",
  };
  auto m = std::make_unique<Machine>();
  PlaceProgram(*m, rows);
  TestHost host(*m);
  RunOutcome out = RunProgram(*m, host, 200'000);
  // The program has no "@", so running into the limit is the expected end. Seven numbers of a
  // space and one digit make the 14 characters compared below.
  EXPECT_EQ(out.end, RunEnd::StepLimit);
  ASSERT_GE(host.printed.size(), 14u);
  EXPECT_EQ(host.printed.substr(0, 14), " 2 3 7 3 4 4 3");
}

TEST(Commands, DivisionByZeroEndsTheRunOnThatCell) {
  for (const char* row : {"5 88*0p 10/ .@", "5 88*0p 10% .@"}) {
    auto m = std::make_unique<Machine>();
    // "p" counts from 0, so 8 * 8 = 64 and 0 address column 65 of row 1. The 5 stored there makes
    // the grid differ from its backup before the division in column 11 fails.
    PlaceProgram(*m, {row});
    auto before = m->Playfield;
    TestHost host(*m);
    RunOutcome out = RunProgram(*m, host);
    EXPECT_EQ(out.end, RunEnd::DivisionByZero) << row;
    EXPECT_EQ(m->IpX, 11);
    EXPECT_EQ(m->IpY, 1);
    EXPECT_EQ(m->Playfield, before);  // the "p" is undone
    EXPECT_EQ(host.fieldDraws, 2);
  }
}

TEST(Commands, PutAndGetOutsideTheGridTouchNothing) {
  // v = 5 at x = 255, y = 0, and at x = 0, y = 25; then "g" there pushes 0.
  auto m = std::make_unique<Machine>();
  // Valid coordinates are 0 to 79 and 0 to 24: 0 - 1 wraps to 255, and 5 * 5 = 25 is the first row
  // past the grid. The last pair uses x = 0, y = 9, which is inside, so its 9 comes back.
  PlaceProgram(*m, {"501-0p 5055*p 01-0g. 055*g. 9 0 9p 0 9g.@"});
  TestHost host(*m);
  RunOutcome out = RunProgram(*m, host);
  EXPECT_EQ(out.end, RunEnd::Halted);
  EXPECT_EQ(std::string(m->OutputLine.view()), " 0 0 9");
  for (auto [x, y] : host.cellDraws) {
    EXPECT_TRUE(x >= 1 && x <= 80 && y >= 1 && y <= 25) << x << "," << y;
  }
}

TEST(RunLoop, AtSignInTheFirstCell) {
  auto m = std::make_unique<Machine>();
  PlaceProgram(*m, {"@"});
  m->OutputLine.Append("old");
  TestHost host(*m);
  RunOutcome out = RunProgram(*m, host, kNoStepLimit);
  EXPECT_EQ(out.end, RunEnd::Halted);
  // "@" itself counts as a step. The run also clears the old output line and puts 100 values on
  // the stack before it begins.
  EXPECT_EQ(out.steps, 1u);
  EXPECT_EQ(m->OutputLine.size, 0);
  EXPECT_EQ(m->Stack.Count(), 100);
  EXPECT_EQ(m->IpX, 1);
  EXPECT_EQ(m->IpY, 1);
  EXPECT_EQ(host.fieldDraws, 2);
}

TEST(RunLoop, EscRestoresTheGridAndLeavesThePointerOnTheNextCell) {
  auto m = std::make_unique<Machine>();
  PlaceProgram(*m, {"77*0 0p"});  // stores 49 in the first cell, then runs on for ever
  auto before = m->Playfield;
  TestHost host(*m);
  host.keys = {27};
  // Esc turns up only after 100 steps, when the first cell has already been overwritten, so the
  // comparison with the old grid really tests the restore.
  host.keysAfter = 100;
  RunOutcome out = RunProgram(*m, host, kNoStepLimit);
  EXPECT_EQ(out.end, RunEnd::Stopped);
  EXPECT_EQ(out.steps, 100u);
  EXPECT_EQ(m->Playfield, before);
  EXPECT_EQ(m->IpX, 21);  // 100 cells from column 1, wrapped once at column 80
  EXPECT_EQ(m->IpY, 1);
}

TEST(RunLoop, SpeedKeys) {
  // 777 is no key's delay, so finding it afterwards means the key was ignored. Capitals do
  // nothing, and of several speed keys the last one counts.
  struct {
    std::vector<uint8_t> keys;
    uint16_t want;
  } cases[] = {
      {{'w'}, 10},
      {{'e'}, 300},
      {{'r'}, 1000},
      {{'t'}, 30000},
      {{'t', 'q'}, 0},
      {{'W'}, 777},
      {{'Q', 'E', 'R', 'T'}, 777},
      {{0, 'r'}, 1000},  // an extended key's second code
      {{0, 72}, 777},
      {{'x'}, 777},
  };
  for (const auto& c : cases) {
    auto m = std::make_unique<Machine>();
    m->StepDelay = 777;
    TestHost host(*m);
    host.keys.assign(c.keys.begin(), c.keys.end());
    // The grid is empty and would run for ever, so Esc has to follow the keys under test.
    host.keys.push_back(27);
    RunOutcome out = RunProgram(*m, host, kNoStepLimit);
    EXPECT_EQ(out.end, RunEnd::Stopped);
    EXPECT_EQ(out.steps, 0u);  // key passes execute no cell
    EXPECT_EQ(m->StepDelay, c.want);
  }
}

TEST(RunLoop, DelayPrecedesEachStep) {
  auto m = std::make_unique<Machine>();
  PlaceProgram(*m, {"12+@"});
  m->StepDelay = 300;
  TestHost host(*m);
  RunProgram(*m, host);
  // Four cells, four delays: "@" is waited for as well.
  EXPECT_EQ(host.delays, (std::vector<uint16_t>{300, 300, 300, 300}));
  EXPECT_EQ(m->StepDelay, 300);  // kept for the next run
}

TEST(RunLoop, StackCarriesOverBetweenRuns) {
  auto m = std::make_unique<Machine>();
  TestHost host(*m);
  PlaceProgram(*m, {"5@"});
  RunProgram(*m, host);
  PlaceProgram(*m, {"@"});
  RunProgram(*m, host);
  // The second run puts its 100 values on top of what the first left, so the 5 lies just below
  // them in slot 101.
  EXPECT_EQ(m->Stack.Slot(100), 0);
  EXPECT_EQ(m->Stack.Slot(101), 5);
}

TEST(RunLoop, InputThatEndsFailsTheRun) {
  for (const char* row : {"&.@", "~.@"}) {
    auto m = std::make_unique<Machine>();
    PlaceProgram(*m, {row});
    TestHost host(*m);
    RunOutcome out = RunProgram(*m, host);
    EXPECT_EQ(out.end, RunEnd::InputEnded) << row;
    // The host has no answers to give, and the pointer stays on the command that asked for one.
    EXPECT_EQ(m->IpX, 1);
  }
}

}  // namespace
}  // namespace setkohod
