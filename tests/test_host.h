#pragma once
// A run-loop host that records what the loop asks of it.
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/machine.h"
#include "interpreter/run.h"

namespace setkohod::testing {

struct TestHost {
  explicit TestHost(Machine& machine) : m(machine) {}
  Machine& m;
  std::deque<uint8_t> keys;     // codes the run loop's key check finds
  int keysAfter = 0;            // step passes before the first key is found
  std::deque<uint8_t> numbers;  // answers to "&", already reduced
  std::deque<uint8_t> chars;    // keys for "~"
  std::string printed;          // everything "," and "." appended
  std::vector<uint16_t> delays;
  std::vector<std::pair<int, int>> cellDraws;
  int fieldDraws = 0;
  int shows = 0;

  // Keys arrive when the loop looks for them, every step.
  bool KeyWaiting() { return !keys.empty() && keysAfter == 0; }
  bool PollKeys() { return KeyPressed(); }
  int PollEvery() { return 1; }
  bool KeyPressed() {
    if (keys.empty()) return false;
    if (keysAfter > 0) {
      --keysAfter;
      return false;
    }
    return true;
  }
  uint8_t ReadKey() {
    uint8_t k = keys.front();
    keys.pop_front();
    return k;
  }
  void Delay(uint16_t ms) { delays.push_back(ms); }
  void DrawField() { ++fieldDraws; }
  void DrawCell(int x, int y) { cellDraws.emplace_back(x, y); }
  void DrawCursorCell(int, int) {}

  void ShowOutput() {
    ++shows;
    TrimOutputLine(m.OutputLine);
  }
  void Printed(std::string_view bytes) { printed += bytes; }
  std::optional<uint8_t> ReadNumber() { return Take(numbers); }
  std::optional<uint8_t> ReadChar() { return Take(chars); }

 private:
  static std::optional<uint8_t> Take(std::deque<uint8_t>& q) {
    if (q.empty()) return std::nullopt;
    uint8_t v = q.front();
    q.pop_front();
    return v;
  }
};

static_assert(InteractiveHost<TestHost>);

// A host that draws nothing and writes down every call, for comparing runs.
struct LogHost {
  Machine& m;
  std::deque<uint8_t> input;  // answers to "&" and "~", in order
  std::string log;

  void DrawField() { log += 'F'; }
  void DrawCell(int x, int y) {
    log += 'D';
    log += std::to_string(x * 100 + y);
  }
  void ShowOutput() {
    log += 'S';
    TrimOutputLine(m.OutputLine);
  }
  void Printed(std::string_view bytes) {
    log += 'P';
    log.append(bytes);
  }
  std::optional<uint8_t> ReadNumber() { return Take('N'); }
  std::optional<uint8_t> ReadChar() { return Take('C'); }
  std::optional<uint8_t> Take(char what) {
    log += what;
    if (input.empty()) return std::nullopt;
    uint8_t v = input.front();
    input.pop_front();
    return v;
  }
};

static_assert(RunHost<LogHost> && !InteractiveHost<LogHost>);

// Rows of the program from the top left; other cells empty.
inline void PlaceProgram(Machine& m, const std::vector<std::string>& rows) {
  m.Playfield.fill(0);
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size() && x < kFieldWidth; ++x)
      m.Cell(static_cast<int>(x + 1), static_cast<int>(y + 1)) = static_cast<uint8_t>(rows[y][x]);
}

// A random grid of commands in the top left, small enough that loops and
// self-modification are common, a random stack and random state, and answers for "&"
// and "~".
inline void RandomGrid(std::mt19937& rng, Machine& m, std::vector<uint8_t>& input) {
  const std::string alphabet = "0123456789+-*/%!`\\:$_|?#<>v^pg\"@ ,.&~  <>v^   9p";
  int width = 3 + static_cast<int>(rng() % 20), height = 1 + static_cast<int>(rng() % 6);
  for (int y = 1; y <= height; ++y)
    for (int x = 1; x <= width; ++x)
      m.Cell(x, y) =
          rng() % 16 == 0 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(alphabet[rng() % alphabet.size()]);
  for (int i = 0; i < static_cast<int>(rng() % 4000); ++i) m.Stack.Push(static_cast<uint8_t>(rng()));
  m.RandomState = static_cast<uint32_t>(rng());
  for (int i = 0; i < static_cast<int>(rng() % 8); ++i) input.push_back(static_cast<uint8_t>(rng()));
}

}  // namespace setkohod::testing
