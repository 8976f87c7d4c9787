#include "ui/help.h"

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
constexpr int kLastTop = kHelpLines - kPageRows + 1;  // the last page ends with line 130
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
  DrawBox(con, windows, 1, 1, 79, 48, 30, kHelpTitle.view());
  const std::string blank(78, ' ');
  for (;;) {
    for (int k = help.HelpTop; k <= help.HelpTop + kPageRows - 1; ++k) {
      int row = k - help.HelpTop + 2;
      ConsoleGoto(con, 2, row);
      ConsolePutText(con, blank);
      ConsoleNewLine(con);
      ConsoleGoto(con, 2, row);
      ConsolePutText(con, help.HelpText[k]);
      ConsoleNewLine(con);
    }
    Key key = ConsoleReadWholeKey(con);
    if (key.code == kScanUp && help.HelpTop > 0)
      --help.HelpTop;
    else if (key.code == kScanDown && help.HelpTop < kLastTop)
      ++help.HelpTop;
    else if (key.code == kKeyEsc)
      return key.code;
  }
}

}  // namespace setkohod
