#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "interpreter/machine.h"
#include "ui/box.h"
#include "ui/editor.h"

namespace setkohod {

// A box with title and label (from labelColumn), and the line typed in it (code page
// 866), as the dialogs and the editor's find ask.
std::string AskLine(Console& con, WindowState& windows, std::string_view title, std::string_view label,
                    int labelColumn);
// Asks for a path and saves the grid there, as text when it came from a text file;
// then redraws the grid under the box (breakpoints: as for DrawField). sayForm
// (debugging mode): the box says which of the two it writes.
void SaveDialog(Console& con, const Machine& m, LoadedFile& file, WindowState& windows, const uint8_t* breakpoints,
                bool sayForm = false);
// Asks for a path and loads the program file there into the grid; the caller draws it.
// True when a program was loaded. readsText (debugging mode): a file with a lone line
// feed is read as --text reads it, and the box says so.
bool LoadDialog(Console& con, Machine& m, LoadedFile& file, WindowState& windows, bool readsText = false);
// Debugging mode, "Выход" with changes not saved: whether to go all the same (Enter)
// or back (any other key); the caller draws the grid again.
bool QuitUnsavedDialog(Console& con, WindowState& windows);

}  // namespace setkohod
