#pragma once
#include <cstdint>
#include <string_view>

#include "console/console.h"

namespace setkohod {

// The windows' own state.
struct WindowState {
  uint16_t BoxColor = 0;  // the background of the next window drawn
};

// A window: spaces on BoxColor framed by a double line, the title in the top edge and
// the button strip at its right end. Leaves white on BoxColor current.
void DrawBox(Console& con, const WindowState& windows, int x, int y, int w, int h, int titleOffset,
             std::string_view title);

}  // namespace setkohod
