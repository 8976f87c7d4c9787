// The table of commands against what a step does: for every byte, the stack grows by
// pushes - pops, and the pointer leaves its straight way (or the mode or the run
// changes) exactly for the bytes that steer.
#include <gtest/gtest.h>

#include <memory>

#include "interpreter/commands.h"
#include "interpreter/step.h"
#include "test_host.h"

namespace setkohod {
namespace {

using testing::TestHost;

struct After {
  int growth;
  bool strayed;
};

// One step of byte c at (5, 5) heading dir, on a stack of non-zero values.
After StepOf(uint8_t c, uint8_t dir) {
  auto m = std::make_unique<Machine>();
  for (uint8_t v : {9, 7, 3, 2, 1}) m->Stack.Push(v);
  m->IpX = 5;
  m->IpY = 5;
  m->IpDir = dir;
  m->Cell(5, 5) = c;
  TestHost host(*m);
  host.numbers = {42};
  host.chars = {'a'};
  int before = m->Stack.Count();
  uint32_t straight = CellAfter(IpCell(*m), dir);
  StepEnd e = Step(*m, host);
  bool strayed = e == StepEnd::Halted || m->StringMode || IpCell(*m) != straight || m->IpDir != dir;
  return {m->Stack.Count() - before, strayed};
}

TEST(CommandTable, SaysWhatEachByteDoes) {
  for (int b = 0; b < 256; ++b) {
    auto c = static_cast<uint8_t>(b);
    const CommandInfo& info = kCommands[c];
    After down = StepOf(c, DirDown), right = StepOf(c, DirRight);
    EXPECT_EQ(down.growth, info.pushes - info.pops) << "byte " << b << ": " << info.what;
    EXPECT_EQ(down.strayed || right.strayed, info.steers) << "byte " << b << ": " << info.what;
    EXPECT_FALSE(info.what.empty());
  }
  EXPECT_EQ(CommandOf('7'), Command::Digit);
  EXPECT_EQ(CommandOf('a'), Command::Nop);
  EXPECT_EQ(CommandOf(0), Command::Nop);
}

TEST(CommandTable, ArithmeticAsTheStepsDoIt) {
  for (int b = 0; b < 256; b += 3)
    for (int a = 1; a < 256; a += 5) {
      auto bb = static_cast<uint8_t>(b), aa = static_cast<uint8_t>(a);
      EXPECT_EQ(Arithmetic(Command::Div, bb, aa), b / a);
      EXPECT_EQ(Arithmetic(Command::Mod, bb, aa), b % a);
      EXPECT_EQ(Arithmetic(Command::Sub, bb, aa), static_cast<uint8_t>(b - a));
      EXPECT_EQ(Arithmetic(Command::Greater, bb, aa), b > a ? 1 : 0);
    }
}

}  // namespace
}  // namespace setkohod
