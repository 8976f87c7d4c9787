// The interpreter on arbitrary grids and key streams for a bounded number of steps,
// drawing on the screen as the full-screen program does: afterwards the grid is as it
// was, the stack holds at most 3000 values and the pointer is inside the grid.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "console/console.h"
#include "console/scripted_backend.h"
#include "interpreter/run.h"
#include "ui/app.h"
#include "ui/driver.h"
#include "ui/screen_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace setkohod;
  // The first bytes are the grid, the rest the keys that come while it runs.
  ScriptedBackend keys;
  size_t gridBytes = std::min<size_t>(size, kFieldCells);
  for (size_t i = gridBytes; i < size; ++i) {
    if (data[i] == 0 && i + 1 < size)
      keys.Extended(data[++i]);
    else if (data[i] == 1 && i + 1 < size)
      keys.Idle(data[++i]);
    else if (data[i] != 3)  // Ctrl-C would end the program
      keys.Key(data[i]);
  }
  // Keys are looked for every 16 steps; frames only before waits, to keep it quick.
  Console con(keys, ConsoleTiming{16, 0, 1 << 30});
  auto app = std::make_unique<App>(con);
  StartUp(*app);
  std::memcpy(app->m.Playfield.data(), data, gridBytes);
  auto before = app->m.Playfield;
  app->m.StepDelay = 0;
  try {
    for (int run = 0; run < 3; ++run) {
      ScreenHost host(*app);
      RunProgram(app->m, host, 5000);
      if (app->m.Playfield != before) std::abort();
      if (app->m.Stack.Count() > ValueStack::kSlots) std::abort();
      if (app->m.IpX < 1 || app->m.IpX > 80 || app->m.IpY < 1 || app->m.IpY > 25) std::abort();
      if (app->m.OutputLine.size > 90) std::abort();  // trimmed on every output
    }
  } catch (const ScriptEnded&) {
    // "&" or "~" waited for a key that never came; the run was cut short there.
  }
  return 0;
}
