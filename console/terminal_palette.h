#pragma once
// How the terminal shows the DOS screen, decided once at start-up from what its
// description says it can do: whether it can be used at all, which colours, which
// cursor. Pure functions, so every decision is testable without a terminal.
#include <cstdint>

namespace setkohod {

// What the start-up reads from the terminal's description.
struct TerminalCaps {
  bool known = false;            // the description was found
  bool addressesCursor = false;  // it can move the cursor anywhere
  bool clearsScreen = false;     // it can clear the screen
  int colours = 0;               // colours it can show (0: none)
  int pairs = 0;                 // colour pairs it can hold
  bool directColour = false;     // colours are given as red, green and blue values
  bool cursorShape = false;      // it can set the cursor's shape and reset it
};

enum class ColourMode {
  kMonochrome,  // no colours: bright text bold, the highlight in reverse video
  kEight,       // the theme's eight colours, bright foregrounds bold
  kSixteen,     // the theme's sixteen colours
  k256,         // the nearest entries of the 256-colour table to the DOS colours
  kDirect,      // the DOS colours themselves
};

// Whose colours: the DOS palette wherever the terminal can show it, or the theme's.
enum class ColourChoice { kDos, kTerminal };

struct TerminalPlan {
  bool refuse = false;  // the terminal cannot show the screen
  ColourMode colours = ColourMode::kMonochrome;
  bool underlineCursor = false;  // the cursor is made an underline, as on the DOS console
};

TerminalPlan PlanTerminal(const TerminalCaps& caps, ColourChoice choice);

// The sixteen DOS colours as 0xRRGGBB.
inline constexpr uint32_t kDosRgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The entry of the 256-colour table (its colour cube and grey ramp, 16-255: entries
// 0-15 are the theme's) nearest to rgb.
int Nearest256(uint32_t rgb);

// The terminal's colour number for DOS colour dos (0-15) in mode; -1 in monochrome.
// In eight colours the bright ones are their dark halves (bold makes them bright).
int TerminalColour(ColourMode mode, int dos);

// How one screen attribute (foreground in bits 0-3, background in 4-6) is drawn.
struct CellLook {
  int pair;  // 1-128: foreground * 8 + background + 1, the foreground halved in eight colours; 0 in monochrome
  bool bold;
  bool reverse;
};
CellLook LookOf(ColourMode mode, uint8_t attr);

}  // namespace setkohod
