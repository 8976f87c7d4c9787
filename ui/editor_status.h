#pragma once
// The debugging mode's editor status: a window in rows 29-50, where a run's panel is,
// with the cursor's place, the byte under it, the typing direction, the selection, the
// undo steps, the file and the editor's keys. Rows 31 and 32 are left to the
// debugger's parts (how the last run ended, the heat count of the cursor's cell).
#include "ui/app.h"

namespace setkohod {

inline constexpr int kEditorStatusTop = 29;
inline constexpr int kEditorStatusRunRow = 31;
inline constexpr int kEditorStatusHeatRow = 32;

// Draws the window straight into the screen's cells (the console's cursor and TextAttr
// are left alone).
void DrawEditorStatus(App& app);

}  // namespace setkohod
