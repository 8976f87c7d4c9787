#pragma once
#include <cstdint>

#include "console/console.h"
#include "interpreter/machine.h"
#include "ui/box.h"
#include "ui/editor.h"

namespace setkohod {

// Asks for a path and saves the grid there, as text when it came from a text file;
// then redraws the grid under the box (breakpoints: as for DrawField). sayForm
// (debugging mode): the box says which of the two it writes.
void SaveDialog(Console& con, const Machine& m, EditorState& editor, WindowState& windows, const uint8_t* breakpoints,
                bool sayForm = false);
// Asks for a path and loads the program file there into the grid; the caller draws it.
// True when a program was loaded. readsText (debugging mode): a file with a lone line
// feed is read as --text reads it, and the box says so.
bool LoadDialog(Console& con, Machine& m, EditorState& editor, WindowState& windows, bool readsText = false);
// Debugging mode, "Выход" with changes not saved: whether to go all the same (Enter)
// or back (any other key); the caller draws the grid again.
bool QuitUnsavedDialog(Console& con, WindowState& windows);

}  // namespace setkohod
