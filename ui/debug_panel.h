#pragma once
// The state panel of debugging mode: a window in rows 29-50 under the output frame with
// the pointer, the stack, this run's output, the breakpoints and watches, the last "p"
// and "g", the paused cursor's cell, and the keys that act now.
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "ui/box.h"
#include "ui/debug_mode.h"

namespace setkohod {

inline constexpr int kPanelTop = 29;
inline constexpr int kPanelOutputLines = 7;
inline constexpr int kPanelStackValues = 16;
inline constexpr int kPanelNoteRow = 39;  // a message, or the question of Ctrl-G
inline constexpr int kPanelKeysRow = 49;

// What the run is doing, as the panel says it. Ended names how (the session's end).
enum class DebugState : uint8_t { Running, Paused, WaitNumber, WaitChar, Ended };

struct PanelView {
  DebugState state = DebugState::Running;
  int32_t cursor = -1;  // the paused cursor's cell, -1 none
  std::string note;     // code page 866
};

// Draws the panel straight into the screen's cells (the console's cursor, TextAttr and
// the bytes that act when written are left alone).
void DrawDebugPanel(Screen& s, const WindowState& windows, const DebugMode& mode, const PanelView& view);

// After a run, in the editor: the panel's line of keys as they act now (F6 only while
// the grid is the one the run ran); sayWhy: and, if it is not, why F6 does nothing.
void DrawPanelEndedKeys(Screen& s, const WindowState& windows, const DebugMode& mode, bool sayWhy = false);
// The panel's line of notes in the editor after a run, the rest of the panel as the
// run left it.
void DrawPanelNote(Screen& s, const WindowState& windows, std::string_view note);
// Only the panel's line of the cursor's cell (the editor's after a run, in the heat
// map) and the line under it.
void DrawPanelCursorLine(Screen& s, const WindowState& windows, const DebugMode& mode, int32_t cursor);
// The debugger's lines in the editor's status window: how the last run ended, and the
// count of the cursor's cell in the heat map.
void DrawEditorRunLines(Screen& s, const WindowState& windows, const DebugMode& mode, int32_t cursor, int runRow,
                        int heatRow);

// A step count as the panel shows it, grouped by thousands: "10 183 042 887".
std::string GroupedNumber(uint64_t v);
// " раз" or " раза" after a count of n, as Russian has it (code page 866).
std::string_view TimesWord(uint64_t n);
// A cell (0-1999) as "p" and "g" name it: "x=4 y=0".
std::string CellAsProgramNames(uint32_t cell);

}  // namespace setkohod
