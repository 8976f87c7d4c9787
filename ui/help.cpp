/*
 * Shows numbered lines in a box that scrolls a line at a time until Esc. InitHelpText must run
 * before ShowHelp, which passes the converted text on to ShowPage, the viewer itself.
 */
#include "ui/help.h"

#include <algorithm>
#include <array>
#include <string>

#include "console/console.h"
#include "keys/cp866.h"
#include "keys/key_codes.h"
#include "ui/box.h"

namespace setkohod {

namespace {
constexpr auto kHelpTitle = Cp866("Помощь");
constexpr int kPageRows = 47;
}  // namespace

void InitHelpText(HelpState& help) {
  static const std::array<std::string, kHelpLines + 1> lines = [] {
    std::array<std::string, kHelpLines + 1> converted;
    for (int k = 1; k <= kHelpLines; ++k) converted[k] = Utf8ToCp866(kHelpTextUtf8[k - 1]);
    return converted;
  }();
  help.HelpText = lines;
}

uint8_t ShowHelp(Console& con, HelpState& help, const WindowState& windows) {
  return ShowPage(con, help.HelpText, help.HelpTop, windows, kHelpTitle.view());
}

uint8_t ShowPage(Console& con, std::span<const std::string> lines, int16_t& top, const WindowState& windows,
                 std::string_view title) {
  const int count = static_cast<int>(lines.size()) - 1;
  // With 130 lines this is 84, and the page shows 84-130. A list shorter than a page gives 0 and
  // does not scroll down.
  const int lastTop = std::max(count - kPageRows + 1, 0);  // the last page ends with the last line
  DrawBox(con, windows, 1, 1, 79, 48, 30, title);
  const std::string blank(78, ' ');
  for (;;) {
    for (int k = top; k <= top + kPageRows - 1; ++k) {
      int row = k - top + 2;
      ConsoleGoto(con, 2, row);
      // Wipes the row first, or the tail of a longer line would stay.
      ConsolePutText(con, blank);
      ConsoleNewLine(con);
      ConsoleGoto(con, 2, row);
      if (k <= count) ConsolePutText(con, lines[static_cast<size_t>(k)]);
      ConsoleNewLine(con);
    }
    Key key = ConsoleReadWholeKey(con);
    if (key.code == kScanUp && top > 0)
      --top;
    else if (key.code == kScanDown && top < lastTop)
      ++top;
    else if (key.code == kKeyEsc)
      return key.code;
  }
}

}  // namespace setkohod
