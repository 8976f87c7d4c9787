#pragma once
// What the windows in rows 29-50 share, the debugger's panel and the editor's status:
// their frame, a writer of a line of glyphs within it, the pointer's arrows.
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "interpreter/machine.h"

namespace setkohod {

inline constexpr int kPanelLeft = 1, kPanelRight = 80, kPanelBottom = 50;

// Writes bytes as glyphs from column x of row y, at most up to the frame.
class PanelWriter {
 public:
  PanelWriter(Screen& s, int y, uint8_t attr, int x = kPanelLeft + 1) : s_(s), y_(y), attr_(attr), x_(x) {}
  PanelWriter& Put(std::string_view bytes) {
    for (char ch : bytes) Byte(static_cast<uint8_t>(ch));
    return *this;
  }
  PanelWriter& Number(uint64_t v) { return Put(std::to_string(v)); }
  PanelWriter& Byte(uint8_t b) {
    if (x_ < kPanelRight) s_.At(x_++, y_) = ScreenCell{b, attr_};
    return *this;
  }
  PanelWriter& Size(int w, int h) {
    return Number(static_cast<uint64_t>(w)).Put(" x ").Number(static_cast<uint64_t>(h));
  }
  int x() const { return x_; }

 private:
  Screen& s_;
  int y_;
  uint8_t attr_;
  int x_;
};

// The glyph of a direction (DirUp ...).
constexpr uint8_t DirectionArrow(uint8_t dir) {
  switch (dir) {
    case DirUp: return 0x18;
    case DirDown: return 0x19;
    case DirLeft: return 0x1B;
    default: return 0x1A;
  }
}

// The window from row top to the screen's last, blank inside its double frame, with its
// title on the top edge.
inline void DrawPanelFrame(Screen& s, int top, uint8_t attr, std::string_view title) {
  for (int y = top; y <= kPanelBottom; ++y)
    for (int x = kPanelLeft; x <= kPanelRight; ++x) s.At(x, y) = ScreenCell{' ', attr};
  for (int x = kPanelLeft + 1; x < kPanelRight; ++x) s.At(x, top) = s.At(x, kPanelBottom) = ScreenCell{205, attr};
  for (int y = top + 1; y < kPanelBottom; ++y) s.At(kPanelLeft, y) = s.At(kPanelRight, y) = ScreenCell{186, attr};
  s.At(kPanelLeft, top) = ScreenCell{201, attr};
  s.At(kPanelRight, top) = ScreenCell{187, attr};
  s.At(kPanelLeft, kPanelBottom) = ScreenCell{200, attr};
  s.At(kPanelRight, kPanelBottom) = ScreenCell{188, attr};
  PanelWriter(s, top, attr, kPanelLeft + 10).Put(title);
}

}  // namespace setkohod
