#pragma once
// The debugging mode's editor beyond its breakpoints: capitals typed, Delete, Home, End,
// Page Up and Down, Enter, undo and redo, the typing direction, rectangular blocks,
// paste from the terminal, find, and the status window (F12). The editing itself is
// the edit layer's; this reads the keys and draws.
#include "console/key.h"
#include "interpreter/machine.h"
#include "ui/app.h"

namespace setkohod {

// Acts on a key the debugging mode's editor takes; false for the others (the arrows'
// letters aside, every character is typed).
bool DebugEditKey(App& app, Key key);
// The grid with the selection, the cells a turn left unturned, the cursor, the typing
// direction under the output line and, when shown, the status window.
void DrawDebugEditor(App& app);
// A load or "Новая прога" changed the whole grid: one step of the undo history.
void NoteWholeGridChange(App& app, const std::array<uint8_t, kFieldCells>& before);

}  // namespace setkohod
