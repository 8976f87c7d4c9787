// The full-screen run by blocks against the step loop on the same screen: every frame
// shown (cells, attribute, cursor, bells), the host calls other than cell drawing, the
// screen and the machine at the end must be the same, whatever keys come meanwhile.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/scripted_backend.h"
#include "files/program_file.h"
#include "interpreter/run.h"
#include "test_host.h"
#include "ui/app.h"
#include "ui/driver.h"
#include "ui/screen_host.h"

namespace setkohod {
namespace {

// Delays let their time pass without taking keys: keys come at the looks of the run.
struct PatientBackend : ScriptedBackend {
  uint64_t waited = 0;
  PollResult Poll(KeyQueue& keys, int timeoutMs) override {
    if (timeoutMs > 0) {
      waited += static_cast<uint64_t>(timeoutMs);
      return {};
    }
    return ScriptedBackend::Poll(keys, timeoutMs);
  }
  uint64_t NowMs() override { return ScriptedBackend::NowMs() + waited; }
  // Every frame as a hash, the first ones whole.
  void Present(const Screen& screen) override {
    ScriptedBackend::Present(screen);
    uint64_t h = 1469598103934665603u;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211u; };
    for (const ScreenCell& c : screen.cells) mix(c.ch | c.attr << 8);
    mix(screen.textAttr);
    mix(static_cast<uint64_t>(screen.cursorX * 100 + screen.cursorY));
    mix(screen.bells);
    hashes.push_back(h);
    if (whole.size() < 200) whole.push_back(screen);
  }
  std::vector<uint64_t> hashes;
  std::vector<Screen> whole;
};

// The screen host, writing down every call but the cell drawings, which the two loops
// make differently and which the frames show anyway.
struct LoggedHost : ScreenHost {
  using ScreenHost::ScreenHost;
  std::string log;
  bool PollKeys() {
    bool waiting = ScreenHost::PollKeys();
    log += waiting ? "L+" : "L-";
    return waiting;
  }
  uint8_t ReadKey() {
    uint8_t k = ScreenHost::ReadKey();
    log += 'K';
    log += std::to_string(k);
    return k;
  }
  void Delay(uint16_t ms) {
    log += 'W';
    log += std::to_string(ms);
    ScreenHost::Delay(ms);
  }
  void DrawField() {
    log += 'F';
    ScreenHost::DrawField();
  }
  void ShowOutput() {
    log += 'S';
    ScreenHost::ShowOutput();
  }
  void Printed(std::string_view bytes) {
    log += 'P';
    log.append(bytes);
  }
  std::optional<uint8_t> ReadNumber() { return Logged('N', ScreenHost::ReadNumber()); }
  std::optional<uint8_t> ReadChar() { return Logged('C', ScreenHost::ReadChar()); }
  std::optional<uint8_t> Logged(char what, std::optional<uint8_t> v) {
    log += what;
    log += v ? std::to_string(*v) : std::string("-");
    return v;
  }
};
static_assert(InteractiveHost<LoggedHost>);

// One item of a key script.
struct ScriptItem {
  enum { kKey, kExtended, kIdle } kind;
  int value;
};
using Script = std::vector<ScriptItem>;

struct RunSetup {
  Machine machine;  // grid, stack, RandomState, StepDelay
  Script script;
  ConsoleTiming timing;
  uint64_t maxSteps;
};

struct Outcome {
  bool cut = false;  // "&" or "~" waited for a key the script did not have
  RunOutcome run{};
  std::unique_ptr<App> app;
  std::vector<uint64_t> frames;
  std::vector<Screen> firstFrames;
  Screen screen;
  std::string log;
  uint64_t blocks = 0;  // run whole by the block loop
};

Outcome RunOnScreen(const RunSetup& s, bool blocks) {
  PatientBackend backend;
  for (const ScriptItem& i : s.script) {
    if (i.kind == ScriptItem::kKey) backend.Key(static_cast<uint8_t>(i.value));
    if (i.kind == ScriptItem::kExtended) backend.Extended(static_cast<uint8_t>(i.value));
    if (i.kind == ScriptItem::kIdle) backend.Idle(i.value);
  }
  Console con(backend, s.timing);
  Outcome out;
  out.app = std::make_unique<App>(con);
  StartUp(*out.app);
  // Something under the grid: cells holding 7, 8, 10 or 13 keep it through DrawField.
  for (int y = 1; y <= kFieldHeight; ++y)
    for (int x = 1; x <= kFieldWidth; ++x)
      con.screen.At(x, y) = ScreenCell{static_cast<uint8_t>('a' + (x + y) % 26), 0x1F};
  out.app->m = s.machine;
  {
    LoggedHost host(*out.app);
    BlockRun run(true);
    try {
      out.run =
          blocks ? RunProgram(out.app->m, host, run, s.maxSteps) : RunProgramStepByStep(out.app->m, host, s.maxSteps);
    } catch (const ScriptEnded&) {
      out.cut = true;
    }
    out.blocks = run.blocks;
    out.log = std::move(host.log);
  }
  out.frames = std::move(backend.hashes);
  out.firstFrames = std::move(backend.whole);
  out.screen = con.screen;
  return out;
}

std::string Describe(const Screen& s) {
  std::string d = "attr " + std::to_string(s.textAttr) + " cursor " + std::to_string(s.cursorX) + "," +
                  std::to_string(s.cursorY) + " bells " + std::to_string(s.bells) + "\n";
  for (int y = 1; y <= 28; ++y) {
    for (int x = 1; x <= 80; ++x) d += static_cast<char>(s.At(x, y).ch < 32 ? '.' : s.At(x, y).ch);
    d += '|';
    for (int x = 1; x <= 80; ++x) d += static_cast<char>('A' + (s.At(x, y).attr >> 4));
    d += '\n';
  }
  return d;
}

bool Same(const Screen& a, const Screen& b) {
  return a.cells == b.cells && a.textAttr == b.textAttr && a.cursorX == b.cursorX && a.cursorY == b.cursorY &&
         a.bells == b.bells;
}

std::string Stack(const Machine& m) {
  std::string s = std::to_string(m.Stack.Count()) + ":";
  for (int i = 1; i <= m.Stack.Count(); ++i) s += std::to_string(m.Stack.Slot(i)) + " ";
  return s;
}

struct Seen {
  size_t frames;
  uint64_t blocks;
};

// The frames seen by blocks must be those of the step loop.
Seen ExpectSameOnScreen(const RunSetup& s, const std::string& what) {
  SCOPED_TRACE(what);
  Outcome a = RunOnScreen(s, false), b = RunOnScreen(s, true);
  EXPECT_EQ(a.cut, b.cut);
  if (!a.cut) {
    EXPECT_EQ(static_cast<int>(a.run.end), static_cast<int>(b.run.end));
    EXPECT_EQ(a.run.steps, b.run.steps);
  }
  const Machine &ma = a.app->m, &mb = b.app->m;
  EXPECT_EQ(ma.IpX, mb.IpX);
  EXPECT_EQ(ma.IpY, mb.IpY);
  EXPECT_EQ(ma.IpDir, mb.IpDir);
  EXPECT_EQ(ma.StringMode, mb.StringMode);
  EXPECT_EQ(ma.StepDelay, mb.StepDelay);
  EXPECT_EQ(ma.RandomState, mb.RandomState);
  EXPECT_EQ(ma.OutputLine.view(), mb.OutputLine.view());
  EXPECT_EQ(ma.Playfield, mb.Playfield);
  EXPECT_EQ(Stack(ma), Stack(mb));
  EXPECT_EQ(a.app->editor.LastKey, b.app->editor.LastKey);
  EXPECT_EQ(a.log, b.log);
  EXPECT_EQ(a.frames.size(), b.frames.size());
  for (size_t i = 0; i < std::min(a.frames.size(), b.frames.size()); ++i) {
    if (a.frames[i] != b.frames[i]) {
      ADD_FAILURE() << "frame " << i << " of " << a.frames.size();
      if (i < a.firstFrames.size())
        ADD_FAILURE() << "step loop:\n" << Describe(a.firstFrames[i]) << "blocks:\n" << Describe(b.firstFrames[i]);
      break;
    }
  }
  EXPECT_TRUE(Same(a.screen, b.screen)) << "step loop:\n" << Describe(a.screen) << "blocks:\n" << Describe(b.screen);
  return {a.frames.size(), b.blocks};
}

Machine Grid(const std::vector<std::string>& rows) {
  Machine m;
  testing::PlaceProgram(m, rows);
  return m;
}

Script Keys(std::string_view text) {
  Script s;
  for (char c : text) s.push_back({ScriptItem::kKey, static_cast<uint8_t>(c)});
  return s;
}

// Fixed programs where the screen could go wrong: "p" into cells blocks were made
// from, output between stores, cells below 32 on the path, input at delay 0, speed
// changes, Esc.
TEST(ScreenBlocks, FixedProgramsShowWhatTheStepLoopShows) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    Script script;
    uint16_t delay = 0;
  };
  const std::string controls = std::string("1\0\a\b\n\r2+.", 10) + "0v";
  std::vector<Case> cases = {
      {"store ahead on the path", {"55+ 9 0p 1.@"}, {}},
      {"output between stores", {">9 05p 3. 8 15p v", "^               <"}, {}},
      {"changing cell flips each time",
       {">1-:2%2*67*1++37*0p11 $:v", "^                       _$1-:v", "^0                           _@"},
       {}},
      {"store a quote into a string", {"55*9+ 85+0p\"abcd\",,,,@"}, {}},
      {"control bytes on an endless path",
       {controls, std::string(2, '\0') + "^" + std::string(7, '\0') + "<"},
       {{ScriptItem::kIdle, 40}, {ScriptItem::kKey, 27}}},
      {"esc at delay 0", {">1+:.v", "^    <"}, {{ScriptItem::kIdle, 30}, {ScriptItem::kKey, 27}}},
      {"speed 0, 10, 0",
       {">1+:.v", "^    <"},
       {{ScriptItem::kIdle, 5},
        {ScriptItem::kKey, 'w'},
        {ScriptItem::kIdle, 3},
        {ScriptItem::kKey, 'q'},
        {ScriptItem::kIdle, 5},
        {ScriptItem::kKey, 'e'},
        {ScriptItem::kIdle, 2},
        {ScriptItem::kKey, 'q'},
        {ScriptItem::kIdle, 4},
        {ScriptItem::kKey, 27}}},
      {"speed 10, 0, 10",
       {">1+:.v", "^    <"},
       {{ScriptItem::kIdle, 2},
        {ScriptItem::kKey, 'q'},
        {ScriptItem::kIdle, 5},
        {ScriptItem::kKey, 'w'},
        {ScriptItem::kIdle, 2},
        {ScriptItem::kKey, 27}},
       10},
      {"speed key before the first step", {"1.2.3.@"}, Keys("w")},
      {"esc before the first step", {"1.2.3.@"}, Keys("\x1b")},
      {"number input", {"&:.1+.&.@"}, Keys("zz\r300\r-1\r")},
      {"key input, then keys for the run", {"~.~.  >1+v", "      ^  <"}, Keys("ab")},
      {"extended key at tilde",
       {"~.~.@"},
       {{ScriptItem::kIdle, 1}, {ScriptItem::kExtended, 72}, {ScriptItem::kKey, 'x'}}},
      {"esc typed while input waits",
       {"~.>1+v", "  ^  <"},
       {{ScriptItem::kIdle, 2}, {ScriptItem::kKey, 'a'}, {ScriptItem::kKey, 27}}},
      {"input ends the run", {"91+:*:*>1-:#v_&@", "       ^    <"}, {}},
      {"division by zero", {"5 88*0p 90 0/ .@"}, {}},
      {"halt at the start", {"@"}, {}},
      {"output at the screen's edge", {"\"olleh\",,,,,25*, 7. 255.@"}, {}},
  };
  size_t frames = 0;
  for (const Case& c : cases) {
    uint64_t blocks = 0;
    for (int every : {1, 7, 50, 300, 2000}) {
      RunSetup s{Grid(c.rows), c.script, ConsoleTiming{every, 0, 0}, 100000};
      s.machine.StepDelay = c.delay;
      Seen seen = ExpectSameOnScreen(s, std::string(c.name) + ", every " + std::to_string(every));
      frames += seen.frames;
      blocks += seen.blocks;
      if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(blocks, 0u) << c.name;
  }
  EXPECT_GT(frames, 1000u);
}

// At the terminal's own timing a look for keys that would do nothing is taken as done
// where the blocks stand, so the frames come at other steps than the step loop's. Each
// frame must then show the machine as it stands at its look: the grid as it holds, the
// stores drawn, the pointer's cell alone highlighted, the output line; and the looks
// that read input or show a frame come when due. The clock moves a millisecond every
// 4 readings.
TEST(ScreenBlocks, FramesAtSkippedLooksShowTheMachineAsItStands) {
  struct Ticking : ScriptedBackend {
    uint64_t reads = 0;
    uint64_t NowMs() override { return ++reads / 4; }
  } backend;
  backend.Idle(80).Key(27);
  Console con(backend);  // the terminal's timing
  auto app = std::make_unique<App>(con);
  StartUp(*app);
  // Spaces all round, where the grid would hold zeros: DrawField writes those as they are.
  std::vector<std::string> rows(kFieldHeight, std::string(kFieldWidth, ' '));
  rows[0].replace(0, 11, ">1+:.:05p v");
  rows[1].replace(0, 11, "^         <");
  app->m = Grid(rows);
  struct Checking : ScreenHost {
    Checking(App& a, Ticking& b) : ScreenHost(a), backend(b) {}
    Ticking& backend;
    int counts = 0, looks = 0, frames = 0;
    int PollEvery() {
      ++counts;
      return ScreenHost::PollEvery();
    }
    bool PollKeys() {
      ++looks;
      uint64_t before = backend.frames;
      bool waiting = ScreenHost::PollKeys();
      if (backend.frames > before) Check(backend.lastFrame);
      return waiting;
    }
    void Check(const Screen& frame) {
      ++frames;
      const Machine& m = app.m;
      for (uint32_t i = 0; i < static_cast<uint32_t>(kFieldCells); ++i) {
        int x = static_cast<int>(i % kFieldWidth + 1), y = static_cast<int>(i / kFieldWidth + 1);
        bool pointer = x == m.IpX && y == m.IpY;
        ScreenCell want = GridCell(m.Playfield[i], static_cast<uint8_t>(pointer ? 14 | kHighlightBackground << 4 : 14));
        ASSERT_TRUE(frame.At(x, y) == want) << "frame " << frames << " at (" << x << "," << y << ")";
      }
      ScriptedBackend scratch;
      Console shown(scratch);
      Machine copy = m;
      setkohod::ShowOutput(shown, copy, copy.OutputLine);
      for (int x = 2; x <= 79; ++x)  // inside the output line's frame
        ASSERT_TRUE(frame.At(x, 27) == shown.screen.At(x, 27)) << "frame " << frames << " output at " << x;
    }
  } host(*app, backend);
  BlockRun run(true);
  RunOutcome out = RunProgram(app->m, host, run, kNoStepLimit);
  EXPECT_EQ(out.end, RunEnd::Stopped);
  // Every look that had something to do came when due: the input every 5 ms, so Esc
  // after 80 of them, and a frame every 30 ms.
  uint64_t ms = backend.reads / 4;
  EXPECT_LT(ms, 80u * 5 + 10);
  EXPECT_GE(static_cast<uint64_t>(host.frames), ms / 30 - 1);
  EXPECT_GT(host.frames, 10);
  EXPECT_GT(host.counts - host.looks, 100);      // looks taken as done without a look
  EXPECT_LT(run.singleSteps * 1000, out.steps);  // and no single steps up to them
}

// A "p" at delay 10 into a cell a block was made from before any "p": back at delay 0,
// that block must not run the cell as it was. The loop (238 steps) prints the "1" at
// (2,1) in a short first block and adds 1 to it further on. Looks come every 100
// steps: "w" at the first, before the first "p", and "q" in the second pass, after its
// "p", before the first block runs again.
TEST(ScreenBlocks, AStoreAtADelayReachesTheBlocks) {
  std::vector<std::string> rows(3, std::string(80, ' '));
  rows[0].replace(0, 8, ">1.00g!_");
  rows[0][77] = 'v';
  rows[0][79] = '_';
  rows[1][0] = 'v';
  rows[1][77] = '<';
  rows[1].replace(2, 8, "p01+1g01");  // "10g1+10p" as the pointer goes left
  rows[2][0] = '>';
  rows[2][79] = '^';
  Machine m = Grid(rows);
  RunSetup s{m,
             {{ScriptItem::kKey, 'w'},
              {ScriptItem::kIdle, 2},
              {ScriptItem::kKey, 'q'},
              {ScriptItem::kIdle, 10},
              {ScriptItem::kKey, 27}},
             ConsoleTiming{100, 0, 0},
             100000};
  Seen seen = ExpectSameOnScreen(s, "store at delay 10");
  EXPECT_GT(seen.blocks, 2u);
}

// The bench programs and the test programs, with frames every few thousand steps.
TEST(ScreenBlocks, ProgramFiles) {
  size_t frames = 0;
  for (const char* dir : {SETKOHOD_TEST_DATA "/programs", SETKOHOD_TEST_DATA "/../bench/programs"}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().extension() != ".bf") continue;
      // Exact looks, and looks as far apart as the clock allows, a little less each time.
      for (int every : {1000, 3000}) {
        RunSetup s{Machine{}, Keys("12\r3\r45\r"), ConsoleTiming{every, 0, 0}, 200000};
        ASSERT_TRUE(LoadProgram(s.machine, entry.path().string()).ok()) << entry.path();
        Seen seen = ExpectSameOnScreen(s, entry.path().filename().string() + ", every " + std::to_string(every));
        frames += seen.frames;
        EXPECT_GT(seen.blocks, 0u) << entry.path();
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
  EXPECT_GT(frames, 200u);
}

// Random grids and random keys: speed keys, Esc, extended keys and answers among idle looks.
TEST(ScreenBlocks, RandomGridsAndKeys) {
  const std::string alphabet = "0123456789+-*/%!`\\:$_|?#<>v^pg\"@ ,.&~  <>v^   9p";
  const uint8_t keys[] = {'q', 'q', 'w', 'e', 'x', '5', '1', 13, 13, 'a', 27};
  std::mt19937 rng(20261223);
  int delayed = 0, frames = 0;
  uint64_t blocks = 0;
  for (int n = 0; n < 400; ++n) {
    int every = rng() % 2 ? 1 + static_cast<int>(rng() % 60) : 200 + static_cast<int>(rng() % 1500);
    RunSetup s{Machine{}, {}, ConsoleTiming{every, 0, 0}, 1 + rng() % 5000};
    int width = 3 + static_cast<int>(rng() % 20), height = 1 + static_cast<int>(rng() % 6);
    for (int y = 1; y <= height; ++y)
      for (int x = 1; x <= width; ++x) {
        uint32_t r = rng() % 16;
        s.machine.Cell(x, y) = r == 0   ? static_cast<uint8_t>(rng())
                               : r == 1 ? static_cast<uint8_t>(rng() % 14)
                                        : static_cast<uint8_t>(alphabet[rng() % alphabet.size()]);
      }
    for (int i = 0; i < static_cast<int>(rng() % 3100); ++i) s.machine.Stack.Push(static_cast<uint8_t>(rng()));
    s.machine.RandomState = static_cast<uint32_t>(rng());
    for (int i = 0; i < static_cast<int>(rng() % 12); ++i) {
      switch (rng() % 4) {
        case 0: s.script.push_back({ScriptItem::kIdle, 1 + static_cast<int>(rng() % 40)}); break;
        case 1: s.script.push_back({ScriptItem::kExtended, static_cast<int>(rng() % 2 ? 72 : 'q')}); break;
        default: s.script.push_back({ScriptItem::kKey, keys[rng() % std::size(keys)]}); break;
      }
    }
    Seen seen = ExpectSameOnScreen(s, "random grid " + std::to_string(n));
    frames += static_cast<int>(seen.frames);
    blocks += seen.blocks;
    for (const ScriptItem& i : s.script) delayed += i.kind == ScriptItem::kKey && (i.value == 'w' || i.value == 'e');
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(delayed, 50);  // the speed changed in many of them
  EXPECT_GT(frames, 4000);
  EXPECT_GT(blocks, 2000u);
}

}  // namespace
}  // namespace setkohod
