#pragma once
// The 80 x 50 text screen in memory: cells, the current attribute and the cursor.
// Every drawing routine of the program writes here; the backend shows it.
#include <array>
#include <cstdint>
#include <cstring>

namespace setkohod {

struct ScreenCell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
  friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

struct Screen {
  static constexpr int kWidth = 80;
  static constexpr int kHeight = 50;

  std::array<ScreenCell, kWidth * kHeight> cells{};
  uint8_t textAttr = 7;  // bits 0-3 foreground, 4-6 background, 7 blink
  int cursorX = 1;       // 1..80
  int cursorY = 1;       // 1..50
  uint32_t bells = 0;    // bells rung so far; the backend rings the new ones

  ScreenCell& At(int x, int y) { return cells[(y - 1) * kWidth + (x - 1)]; }
  const ScreenCell& At(int x, int y) const { return cells[(y - 1) * kWidth + (x - 1)]; }
};

inline void ScreenGoto(Screen& s, int x, int y) {
  if (x >= 1 && x <= Screen::kWidth && y >= 1 && y <= Screen::kHeight) {
    s.cursorX = x;
    s.cursorY = y;
  }
}

inline void ScreenSetForeground(Screen& s, int k) {
  s.textAttr = static_cast<uint8_t>((s.textAttr & 0x70) | (k & 0x0F) | (k > 15 ? 0x80 : 0));
}

inline void ScreenSetBackground(Screen& s, int k) {
  s.textAttr = static_cast<uint8_t>((s.textAttr & 0x8F) | ((k & 0x07) << 4));
}

inline void ScreenClear(Screen& s) {
  s.cells.fill(ScreenCell{' ', s.textAttr});
  s.cursorX = 1;
  s.cursorY = 1;
}

// The screen moves up one row; the new bottom row is blank in the current attribute.
inline void ScreenScroll(Screen& s) {
  std::memmove(&s.cells[0], &s.cells[Screen::kWidth], sizeof(ScreenCell) * Screen::kWidth * (Screen::kHeight - 1));
  for (int x = 1; x <= Screen::kWidth; ++x) s.At(x, Screen::kHeight) = ScreenCell{' ', s.textAttr};
}

inline void ScreenLineFeed(Screen& s) {
  if (s.cursorY == Screen::kHeight)
    ScreenScroll(s);
  else
    ++s.cursorY;
}

// One byte of output: 7 bell, 8 back, 10 down, 13 to column 1; every other byte is drawn.
inline void ScreenPutChar(Screen& s, uint8_t b) {
  switch (b) {
    case 7: ++s.bells; return;
    case 8:
      if (s.cursorX > 1) --s.cursorX;
      return;
    case 10: ScreenLineFeed(s); return;
    case 13: s.cursorX = 1; return;
    default: break;
  }
  s.At(s.cursorX, s.cursorY) = ScreenCell{b, s.textAttr};
  if (s.cursorX < Screen::kWidth) {
    ++s.cursorX;
  } else {
    s.cursorX = 1;
    ScreenLineFeed(s);
  }
}

}  // namespace setkohod
