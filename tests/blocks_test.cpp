// The compiled run loop against the step-by-step one: the same grid, stack and input
// must give the same end, steps, grid, stack, pointer, output and host calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "compiled_run_compare.h"
#include "interpreter/machine.h"
#include "interpreter/run.h"
#include "test_host.h"

namespace setkohod {
namespace {

using testing::LogHost;
using testing::PlaceProgram;
using testing::compiled::ExpectSame;
using testing::compiled::Result;
using testing::compiled::RunWith;
using testing::compiled::Stack;

Machine Grid(const std::vector<std::string>& rows) {
  Machine m;
  PlaceProgram(m, rows);
  return m;
}

// Programs where a block could go wrong: self-modification ahead of the pointer and in
// strings, stack limits, failing commands, constant folding at its edges.
struct Case {
  const char* name;
  std::vector<std::string> rows;
  std::vector<uint8_t> input = {};
};
const Case kCases[] = {
    {"store ahead on the path", {"55+ 9 0p 1.@"}},
    {"store a turn ahead", {"88*69*+94+0p >1.@", "             @"}},
    {"store into a string", {"99*9 0p\"abcdefg\",,,,,,,@"}},
    {"store a quote into a string", {"55*9+ 85+0p\"abcd\",,,,@"}},
    {"changing cell flips each time",
     {">1-:2%2*67*1++37*0p11 $:v", "^                       _$1-:v", "^0                           _@"}},
    {"store the same byte", {">  0 0g 0 0p 1+:9`#@_"}},
    {"store a halt on the path", {"88*95+0p  1+:.   "}},
    {"store outside the grid", {"7 0 55*p 7 99*0p 7 99*55*p 1.@"}},
    {"get outside the grid", {"0 55*g. 99*0g. 99*55*g. 9 9g. 1 0g.@"}},
    {"pops of an empty stack", {"$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$@"}},
    {"endless drops",
     {">$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$v",
      "^                                                                            + <"}},
    {"fills the stack past 3000", {">12345678v", "^        <"}},
    {"fills and empties", {">123456789:::::::::v", "^                   <", "", ""}},
    {"divide by a constant zero", {"77 0/.@"}},
    {"remainder by a zero from the stack", {"7 0 0g 48*-%.@"}},
    {"division and remainder folded", {"97/. 97%. 9 7/. 9 7%. 254 *9/.@"}},
    // w*m+c, w+0, w*m, a quotient of a quotient, one past 255, a product wrapping.
    {"rows of constant arithmetic on a value",
     {"&2*1+3*.&1+1-.&3*0+.&9/3/.&99*/99*/.&7-5*.&96*96*+*.@"},
     {77, 5, 200, 250, 255, 3, 9}},
    {"input ends at a number", {"&.&.&.@"}, {5, 6}},
    {"input ends at a key", {"~.~.@"}, {65}},
    {"output", {"\"olleh\",,,,,25*, 7. 255.@"}},
    {"random", {"?1.@", "2", ".", "@"}},
    {"branches on constants", {"0_1 #@_0|", "        >  1.@", "        2", "        .", "        @"}},
    {"bridges at the edges",
     {"#", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "v@.1 #"}},
    {"string across the edge", {"                                                                        \",,,@\"ab"}},
    {"dup swap not greater", {"5:\\!`.0!.3 4`.4 3`.:.\\.@"}},
    {"store a changing cell twice", {">9 1 3p9 1 3p 0v", " # @ ", "^              <"}},
    // Every stack operation of a block on a stack that has run empty or holds one value:
    // pops of nothing give 0, and the pushes after them count from there.
    {"commands on a stack run empty",
     {std::string(79, '$') + "v",
      "               /g59./g00.`3.%3./3.*.-g00..\\..\\5..:.+7.!$$$$$$$$$$$$$$$$$$$$$$$$<"}},
};

TEST(CompiledRun, DoesWhatTheStepLoopDoes) {
  for (const Case& c : kCases) {
    Machine m = Grid(c.rows);
    for (uint64_t steps : {1, 2, 3, 5, 8, 13, 21, 34, 100, 239, 240, 241, 1000, 12345, 100000})
      ExpectSame(m, c.input, steps, c.name);
    // Uncounted too, where the program ends by itself.
    if (RunWith(false, m, c.input, 1000000).outcome.end != RunEnd::StepLimit) ExpectSame(m, c.input, 0, c.name);
  }
}

// Loops on a stack at its 3000 values, where every push drops the deepest value, the
// pushes of constants that blocks fold away included: blocks run there and drop as many
// values as the cells one by one would, and leave to single steps only the blocks that
// hand the stack over on their way.
TEST(CompiledRun, RunsByBlocksAtTheBoundOfTheStack) {
  // The body on the top row, and the way back to it below.
  auto loop = [](const std::string& body) {
    std::string top = ">", back = "^";
    top += body;
    top += 'v';
    back.append(body.size(), ' ');
    back += '<';
    return std::vector<std::string>{top, back};
  };
  const Case cases[] = {
      {"folded pushes", loop("12+34*-:9\\")},
      {"pops below the pushes", loop(":1+\\$$9:7%+9")},
      {"branch", {">1-:2*3+:*7%$9:v", "^              _^"}},
      {"string pushes", loop("\"abc\"$:")},
      {"output on the way", loop("123:.$$")},
      {"input on the way", loop("1~2&"), std::vector<uint8_t>(400, 7)},
      {"division by a value", loop("1-:5+:3%/")},
      {"division by zero at the bound", loop("1-:7\\/$9\\")},
      {"store on the way", loop("1 95p1")},
  };
  for (const Case& c : cases) {
    Machine start = Grid(c.rows);
    for (int i = 0; i < 2990; ++i) PushValue(start, static_cast<uint8_t>(i * 7 % 251));
    for (uint64_t steps : {1, 7, 100, 241, 5000, 123457}) ExpectSame(start, c.input, steps, c.name);
    auto m = std::make_unique<Machine>(start);
    LogHost host{*m, {c.input.begin(), c.input.end()}, {}};
    BlockRun run(false);
    RunOutcome out = RunProgram(*m, host, run, 200000);
    SCOPED_TRACE(c.name);
    // The loop pushed and so dropped values, beyond the 90 the run's 100 zeros drop.
    EXPECT_GT(m->Stack.bottom - start.Stack.bottom, 90u + 200u);
    // Only the blocks that store run step by step at the bound.
    if (std::string_view(c.name) == "store on the way")
      EXPECT_GT(run.singleSteps, out.steps / 4);
    else
      EXPECT_LT(run.singleSteps, out.steps / 100 + 1);
  }
}

// Digits and "*" and "+" that make n, for the compiler to fold into one constant.
std::string DigitsFor(int n) {
  if (n < 10) return std::string(1, static_cast<char>('0' + n));
  std::string s = DigitsFor(n / 9);
  s += "9*";
  if (n % 9) {
    s += static_cast<char>('0' + n % 9);
    s += '+';
  }
  return s;
}

// "/" and "%" by every divisor a block knows, 0 included, of every dividend a loop counts
// down from 255 to 0, printed: blocks against the step loop, and both against the
// quotients and remainders of C++.
TEST(CompiledRun, DivisionsByEveryConstantOfEveryByte) {
  for (int d = 0; d < 256; ++d) {
    SCOPED_TRACE("divisor " + std::to_string(d));
    std::string top = ">1-::", bottom = "^";
    top += DigitsFor(d);
    top += "/.";
    top += DigitsFor(d);
    top += "%.:v";
    bottom.append(top.size() - 2, ' ');
    bottom += "_@";
    Machine start = Grid({top, bottom});
    ExpectSame(start, {}, 0, "divisor " + std::to_string(d));
    Result r = RunWith(true, start, {}, 100000);
    std::string expected;
    for (int c = 255; c >= 0 && d > 0; --c) {
      expected += "P ";
      expected += std::to_string(c / d);
      expected += "SP ";
      expected += std::to_string(c % d);
      expected += 'S';
    }
    std::string printed;  // the log's output, without its drawing
    for (size_t i = r.log.find('P'); i != std::string::npos; i = r.log.find('P', i + 1))
      printed += r.log.substr(i, r.log.find('S', i) + 1 - i);
    EXPECT_EQ(printed, expected);
    EXPECT_EQ(static_cast<int>(r.outcome.end), static_cast<int>(d > 0 ? RunEnd::Halted : RunEnd::DivisionByZero));
    // The block divides by its constant (or, by 0, leaves the cell to a step).
    BlockRun run(false);
    auto m = std::make_unique<Machine>(start);
    LogHost host{*m, {}, {}};
    RunProgram(*m, host, run, 1000);
    auto holds = [&](BlockOpKind kind) {
      return std::any_of(run.cache->ops.begin(), run.cache->ops.end(),
                         [&](const BlockOp& op) { return op.kind == kind && (d == 0 || op.a == d); });
    };
    if (d > 0) {
      EXPECT_TRUE(holds(BlockOpKind::DivConst));
      EXPECT_TRUE(holds(BlockOpKind::ModConst));
    } else {
      EXPECT_TRUE(holds(BlockOpKind::Slow));
    }
    if (::testing::Test::HasFailure()) return;
  }
}

// Random grids of commands, small enough that loops and self-modification are common.
TEST(CompiledRun, RandomGrids) {
  std::mt19937 rng(20261222);
  for (int n = 0; n < 3000; ++n) {
    Machine m;
    std::vector<uint8_t> input;
    testing::RandomGrid(rng, m, input);
    ExpectSame(m, input, 1 + rng() % 30000, "random grid " + std::to_string(n));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// One program per operation of the list, in its order, whose blocks hold that
// operation: run by blocks it ends as the step loop does. A line of the list without
// its own case in the dispatch, or dispatched to another's, fails here.
struct OpCase {
  BlockOpKind kind;
  std::vector<std::string> rows;
  std::vector<uint8_t> input = {};
  int stopCell = -1;  // a stop cell, for the block that starts on it
};
const OpCase kOpCases[] = {
    {BlockOpKind::Push, {"12+.@"}},
    {BlockOpKind::Dup, {"&:+.@"}, {5}},
    {BlockOpKind::Swap, {"&&\\-.@"}, {7, 2}},
    {BlockOpKind::Drop, {"&&$.@"}, {7, 2}},
    {BlockOpKind::Not, {"&!.&!.@"}, {0, 4}},
    {BlockOpKind::Add, {"&&+.@"}, {200, 100}},
    {BlockOpKind::Sub, {"&&-.@"}, {2, 7}},
    {BlockOpKind::Mul, {"&&*.@"}, {30, 9}},
    {BlockOpKind::Greater, {"&&`.&&`.@"}, {7, 2, 2, 7}},
    {BlockOpKind::Div, {"&&/.&&/.@"}, {200, 7, 5, 0}},
    {BlockOpKind::Mod, {"&&%.&&%.@"}, {200, 7, 5, 0}},
    {BlockOpKind::AddConst, {"&9+.@"}, {250}},
    {BlockOpKind::SubConst, {"&9-.@"}, {4}},
    {BlockOpKind::MulConst, {"&9*.@"}, {30}},
    {BlockOpKind::GreaterConst, {"&5`.&5`.@"}, {9, 5}},
    {BlockOpKind::DivConst, {"&7/.@"}, {200}},
    {BlockOpKind::ModConst, {"&7%.@"}, {200}},
    {BlockOpKind::MulAddConst, {"&2*1+3*.@"}, {77}},
    {BlockOpKind::Get, {"&&g.&&g.@"}, {1, 0, 90, 1}},
    {BlockOpKind::GetAt, {"10g.@"}},
    {BlockOpKind::Put, {"&&&p92g.@"}, {65, 9, 2}},
    {BlockOpKind::PutAt, {"&92p92g.@"}, {65}},
    {BlockOpKind::PutValueAt, {"892p92g.@"}},
    {BlockOpKind::Io, {"&.~,@"}, {77, 65}},
    {BlockOpKind::Draw, {">1v", "", "  @"}},
    // The cell before "." is stored into, then read as a digit, "+" and a turn.
    {BlockOpKind::Changing, {">&60p  .v", "^       <"}, {'1', '2', '+', '>'}},
    {BlockOpKind::Stop, {"&.@"}, {7}, 1},
    {BlockOpKind::Halt, {"1.@"}},
    {BlockOpKind::Jump, {">"}},
    {BlockOpKind::Branch, {"&_@"}, {0}},
    {BlockOpKind::DupBranch, {"&:_.@"}, {0}},
    {BlockOpKind::Random, {"?"}},
    {BlockOpKind::Slow, {"77 0/.@"}},
};

TEST(CompiledRun, EveryOperationOfTheListAsItsCellsDo) {
  // These tests run for each dispatch: the one built is the one asked for.
  ASSERT_EQ(kBlockDispatch, SETKOHOD_DISPATCH_ASKED);
  ASSERT_EQ(std::size(kOpCases), static_cast<size_t>(BlockOpKind::Count));
  constexpr uint64_t kLimit = 5000;
  for (size_t i = 0; i < std::size(kOpCases); ++i) {
    const OpCase& c = kOpCases[i];
    SCOPED_TRACE(std::string(InfoOf(c.kind).name));
    ASSERT_EQ(static_cast<size_t>(c.kind), i) << "the cases follow the list";
    Machine start = Grid(c.rows);
    Result a = RunWith(false, start, c.input, kLimit);
    Result b{{}, std::make_unique<Machine>(start), {}};
    LogHost host{*b.m, {c.input.begin(), c.input.end()}, {}};
    BlockRun run(c.kind == BlockOpKind::Draw);
    if (c.stopCell >= 0) run.cache->SetStop(static_cast<uint32_t>(c.stopCell), true);
    BeginRun(*b.m, host);
    uint64_t steps = kLimit;
    std::optional<RunEnd> end;
    while (!end && steps > 0) end = RunBlocks(*b.m, host, run, steps);
    EndRun(*b.m, host);
    b.outcome = RunOutcome{end.value_or(RunEnd::StepLimit), kLimit - steps};
    b.log = std::move(host.log);
    EXPECT_TRUE(std::any_of(run.cache->ops.begin(), run.cache->ops.end(), [&](const BlockOp& op) {
      return op.kind == c.kind;
    })) << "no block held it";
    EXPECT_EQ(static_cast<int>(a.outcome.end), static_cast<int>(b.outcome.end));
    EXPECT_EQ(a.outcome.steps, b.outcome.steps);
    EXPECT_EQ(a.m->IpX, b.m->IpX);
    EXPECT_EQ(a.m->IpY, b.m->IpY);
    EXPECT_EQ(a.m->IpDir, b.m->IpDir);
    EXPECT_EQ(Stack(*a.m), Stack(*b.m));
    EXPECT_EQ(a.m->OutputLine.view(), b.m->OutputLine.view());
    EXPECT_EQ(a.m->RandomState, b.m->RandomState);
    EXPECT_EQ(a.log, b.log);
  }
}

// Stop cells: a run by blocks stops before each one it comes to (not the one it starts
// on), after as many steps as single steps take to get there, with the same machine.
TEST(CompiledRun, StopsBeforeStopCells) {
  const std::string alphabet = "0123456789+-*/%!`\\:$_|?#<>v^pg\" ,.  <>v^   9p";
  std::mt19937 rng(20261223);
  int stopsSeen = 0;
  for (int n = 0; n < 300; ++n) {
    auto start = std::make_unique<Machine>();
    int width = 3 + static_cast<int>(rng() % 20), height = 1 + static_cast<int>(rng() % 6);
    for (int y = 1; y <= height; ++y)
      for (int x = 1; x <= width; ++x) start->Cell(x, y) = static_cast<uint8_t>(alphabet[rng() % alphabet.size()]);
    start->RandomState = static_cast<uint32_t>(rng());
    LogHost quiet{*start, {}, {}};
    BeginRun(*start, quiet);
    auto a = std::make_unique<Machine>(*start), b = std::make_unique<Machine>(*start);
    LogHost ha{*a, {}, {}}, hb{*b, {}, {}};
    BlockRun run(false);
    std::vector<uint32_t> stopCells;
    for (int i = 0; i < 1 + static_cast<int>(rng() % 4); ++i) {
      uint32_t cell = static_cast<uint32_t>((rng() % height) * kFieldWidth + rng() % width);
      run.cache->SetStop(cell, true);
      stopCells.push_back(cell);
    }
    SCOPED_TRACE("grid " + std::to_string(n));
    uint64_t taken = 0;
    for (int stop = 0; stop < 40; ++stop) {
      // Budgets short and long: one may run out just before a stop cell's block.
      const uint64_t budget = stop % 2 ? 1 + rng() % 40 : 5000;
      uint64_t steps = budget;
      std::optional<RunEnd> end = RunBlocks(*a, ha, run, steps);
      uint64_t now = budget - steps;
      // Single steps as far: none of them may start on a stop cell but the first.
      for (uint64_t i = 0; i < now; ++i) {
        if (i > 0) {
          ASSERT_FALSE(run.cache->stops[IpCell(*b)]) << "passed a stop cell at step " << taken + i;
        }
        StepEnd e = Step(*b, hb);
        ASSERT_TRUE(e == StepEnd::Go || (end && i + 1 == now)) << "ended early at step " << taken + i;
      }
      taken += now;
      if (end) break;  // ends are the other tests' business
      ASSERT_EQ(a->IpX, b->IpX);
      ASSERT_EQ(a->IpY, b->IpY);
      ASSERT_EQ(a->IpDir, b->IpDir);
      ASSERT_EQ(a->StringMode, b->StringMode);
      ASSERT_EQ(Stack(*a), Stack(*b));
      ASSERT_EQ(a->Playfield, b->Playfield);
      if (steps > 0) {
        ASSERT_TRUE(run.cache->stops[IpCell(*a)]) << "stopped early elsewhere";
        ++stopsSeen;
      }
    }
  }
  EXPECT_GT(stopsSeen, 300);
}

}  // namespace
}  // namespace setkohod
