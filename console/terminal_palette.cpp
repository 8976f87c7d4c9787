#include "console/terminal_palette.h"

namespace setkohod {

namespace {

// DOS colours 0-7 are blue-green-red ordered; the terminal's ANSI colours red-green-blue.
constexpr int kDosToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Enough pairs for sixteen foregrounds on eight backgrounds, pair 0 left alone.
constexpr int kPairsNeeded = 16 * 8 + 1;

int Square(int v) { return v * v; }

int Distance(uint32_t a, uint32_t b) {
  return Square(static_cast<int>(a >> 16) - static_cast<int>(b >> 16)) +
         Square(static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF)) +
         Square(static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF));
}

// The 256-colour table's entries 16-255: a 6 x 6 x 6 cube, then 24 greys.
uint32_t Entry256(int index) {
  constexpr uint32_t kLevels[6] = {0, 95, 135, 175, 215, 255};
  if (index >= 232) {
    uint32_t grey = 8 + 10 * static_cast<uint32_t>(index - 232);
    return grey << 16 | grey << 8 | grey;
  }
  int i = index - 16;
  return kLevels[i / 36] << 16 | kLevels[i / 6 % 6] << 8 | kLevels[i % 6];
}

}  // namespace

TerminalPlan PlanTerminal(const TerminalCaps& caps, ColourChoice choice) {
  TerminalPlan plan;
  plan.refuse = !caps.known || !caps.addressesCursor || !caps.clearsScreen;
  bool manyPairs = caps.pairs >= kPairsNeeded;
  if (caps.colours < 8)
    plan.colours = ColourMode::kMonochrome;
  else if (caps.colours < 16 || !manyPairs)
    plan.colours = ColourMode::kEight;
  else if (choice == ColourChoice::kTerminal || caps.colours < 256)
    plan.colours = ColourMode::kSixteen;
  else if (caps.directColour && caps.colours >= 1 << 24)
    plan.colours = ColourMode::kDirect;
  else
    plan.colours = ColourMode::k256;
  plan.underlineCursor = caps.cursorShape;
  return plan;
}

int Nearest256(uint32_t rgb) {
  int best = 16;
  for (int i = 17; i < 256; ++i)
    if (Distance(Entry256(i), rgb) < Distance(Entry256(best), rgb)) best = i;
  return best;
}

int TerminalColour(ColourMode mode, int dos) {
  dos &= 15;
  switch (mode) {
    case ColourMode::kMonochrome: return -1;
    case ColourMode::kEight: return kDosToAnsi[dos & 7];
    case ColourMode::kSixteen: return kDosToAnsi[dos & 7] + (dos & 8);
    case ColourMode::k256: return Nearest256(kDosRgb[dos]);
    case ColourMode::kDirect: {
      // Direct-colour descriptions keep the lowest numbers (below 8, 16 or 256) for
      // the theme's palette; one step more red and green, which no eye sees, keeps
      // black and dark blue out of it.
      uint32_t rgb = kDosRgb[dos];
      return static_cast<int>(rgb < 256 ? rgb | 0x010100 : rgb);
    }
  }
  return -1;
}

CellLook LookOf(ColourMode mode, uint8_t attr) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  CellLook look{};
  bool halved = mode == ColourMode::kEight || mode == ColourMode::kMonochrome;
  look.bold = halved && fg >= 8;
  if (mode == ColourMode::kMonochrome) {
    // Only the light backgrounds stand out without colour: the highlight of the
    // editor's cursor and the running pointer (brown) among them.
    look.reverse = bg == 6 || bg == 7;
    return look;
  }
  look.pair = (halved ? fg & 7 : fg) * 8 + bg + 1;
  return look;
}

}  // namespace setkohod
