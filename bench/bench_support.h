#pragma once
// What the benchmarks share: the bench programs, a headless host that prints nothing
// (the bench programs print nothing) and a backend that shows nothing.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/backend.h"
#include "files/program_file.h"
#include "interpreter/host.h"
#include "interpreter/machine.h"

namespace setkohod::bench {

// printing: a number printed every 14 steps, what a user watches most programs do.
inline const char* const kPrograms[] = {"cell_counters",  "stack_arithmetic", "stack_values",      "string_mode",
                                        "self_modifying", "trampolines",      "constant_divisors", "printing"};

struct QuietHost {
  Machine& m;
  void DrawField() {}
  void DrawCell(int, int) {}
  void ShowOutput() { TrimOutputLine(m.OutputLine); }
  void Printed(std::string_view) {}
  std::optional<uint8_t> ReadNumber() { return std::nullopt; }
  std::optional<uint8_t> ReadChar() { return std::nullopt; }
};

static_assert(RunHost<QuietHost> && !InteractiveHost<QuietHost>);

// Counts the frames it is handed; its clock is the real one, which spaces the frames
// and the looks for keys as in a terminal.
class NullBackend : public Backend {
 public:
  void Present(const Screen&) override { ++frames; }
  PollResult Poll(KeyQueue&, int) override { return {}; }
  uint64_t NowMs() override {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  [[noreturn]] void Exit(int) override { std::abort(); }
  uint64_t frames = 0;
};

inline std::unique_ptr<Machine> Load(const std::string& name) {
  auto m = std::make_unique<Machine>();
  if (!LoadProgram(*m, std::string(SETKOHOD_BENCH_PROGRAMS) + "/" + name + ".bf").ok()) std::abort();
  return m;
}

}  // namespace setkohod::bench
