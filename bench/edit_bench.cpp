// The debugging mode's editor: the undo history's memory after a million edits, and the
// time of block operations and pastes of the whole grid, each one undo step.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "edit/edit_session.h"

namespace setkohod {
namespace {

// A million typed bytes and Backspaces at random places.
void MillionEdits(benchmark::State& state) {
  std::mt19937 gen(5);
  for (auto _ : state) {
    EditSession s;
    Grid grid{};
    GridPoint cursor{1, 1};
    for (int i = 0; i < 1'000'000; ++i) {
      cursor = {static_cast<int>(1 + gen() % kFieldWidth), static_cast<int>(1 + gen() % kFieldHeight)};
      if (i % 7 == 0)
        s.Backspace(grid, cursor);
      else
        s.Type(grid, cursor, static_cast<uint8_t>(33 + gen() % 90));
    }
    state.counters["history MiB"] = static_cast<double>(s.History().Bytes()) / (1 << 20);
    state.counters["undo steps"] = static_cast<double>(s.History().Steps());
  }
}

// Select the whole grid, then each operation once: one undo step each.
void WholeGrid(benchmark::State& state, int op) {
  EditSession s;
  Grid grid{};
  std::mt19937 gen(9);
  for (uint8_t& b : grid) b = static_cast<uint8_t>("><^v_|#:.0123"[gen() % 13]);
  GridPoint cursor{1, 1};
  s.Copy(grid, cursor);  // something on the clipboard for the pastes
  std::vector<std::string> lines(kFieldHeight, std::string(kFieldWidth, 'x'));
  for (auto _ : state) {
    s.ToggleMarking(cursor = {1, 1});
    for (int i = 1; i < kFieldWidth; ++i) s.Move(cursor, DirRight, true);
    for (int i = 1; i < kFieldHeight; ++i) s.Move(cursor, DirDown, true);
    switch (op) {
      case 0: s.Turn(grid, cursor, BlockTurn::MirrorLeftRight); break;
      case 1: s.Copy(grid, cursor); break;
      case 2: s.Paste(grid, cursor = {1, 1}, false); break;
      case 3: s.PasteLines(grid, cursor = {1, 1}, lines); break;
      case 4: s.Delete(grid, cursor); break;
      default: s.Undo(grid, cursor); break;
    }
    s.ClearSelection();
  }
  state.counters["history MiB"] = static_cast<double>(s.History().Bytes()) / (1 << 20);
}

int Register() {
  benchmark::RegisterBenchmark("edit/million-edits", MillionEdits)->Unit(benchmark::kMillisecond)->Iterations(1);
  const char* names[] = {"mirror", "copy", "paste", "paste-text", "delete", "undo"};
  for (int op = 0; op < 6; ++op)
    benchmark::RegisterBenchmark((std::string("edit/whole-grid/") + names[op]).c_str(), WholeGrid, op)
        ->Unit(benchmark::kMicrosecond);
  return 0;
}
const int kRegistered = Register();

}  // namespace
}  // namespace setkohod
