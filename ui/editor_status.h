#pragma once
// The debugging mode's editor status: a window in rows 29-50, where a run's panel is,
// with the cursor's place, the byte under it, the typing direction, the selection, the
// undo steps, the file and the editor's keys. Rows 31 and 32 are left to the
// debugger's parts (how the last run ended, the heat count of the cursor's cell).
#include <string_view>

#include "edit/edit_session.h"
#include "ui/app.h"

namespace setkohod {

inline constexpr int kEditorStatusTop = 29;
inline constexpr int kEditorStatusRunRow = 31;
inline constexpr int kEditorStatusHeatRow = 32;

// Draws the window straight into the screen's cells (the console's cursor and TextAttr
// are left alone).
void DrawEditorStatus(App& app);
// What the window says of an edit's note (code page 866).
std::string_view EditNoteText(EditNote note);

}  // namespace setkohod
