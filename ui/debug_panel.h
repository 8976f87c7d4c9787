#pragma once
// The state panel of debugging mode: a window in rows 29-50 under the output frame with
// the pointer, the stack, this run's output, the breakpoints and the last "p" and "g".
#include "debugger/session.h"
#include "ui/app.h"

namespace setkohod {

inline constexpr int kPanelTop = 29;
inline constexpr int kPanelOutputLines = 12;
inline constexpr int kPanelStackValues = 16;

// What the run is doing, as the panel says it.
enum class DebugState : uint8_t { Running, Paused, Ended };

// Draws the panel straight into the screen's cells (the console's cursor, TextAttr and
// the bytes that act when written are left alone).
void DrawDebugPanel(App& app, const DebugSession& d, DebugState state);

}  // namespace setkohod
