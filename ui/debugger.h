#pragma once
// Runs in debugging mode: breakpoints, watches, pauses, single steps forward and back,
// jumps to any step, and the last run opened again after its end.
#include "ui/app.h"

namespace setkohod {

enum class DebugStart : uint8_t {
  Go,        // F9: runs; a breakpoint pauses it
  ToCursor,  // F4: runs to the cursor's cell (or a breakpoint), then pauses
  Paused,    // F7: paused before the first step
  Reopen,    // F6: the last run's recording, paused a step before its end
};

// One run of the program in the grid under the debugger; returns when it ends, the
// grid put back as after any run.
void DebugRunProgram(App& app, DebugStart how);

}  // namespace setkohod
