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

void InitHelpText(App& app) {
  static const std::array<std::string, kHelpLines + 1> lines = [] {
    std::array<std::string, kHelpLines + 1> converted;
    for (int k = 1; k <= kHelpLines; ++k) converted[k] = Utf8ToCp866(kHelpTextUtf8[k - 1]);
    return converted;
  }();
  app.HelpText = lines;
}

void ShowHelp(App& app) {
  Console& con = app.con;
  DrawBox(app, 1, 1, 79, 48, 30, kHelpTitle.view());
  const std::string blank(78, ' ');
  for (;;) {
    for (int k = app.HelpTop; k <= app.HelpTop + kPageRows - 1; ++k) {
      int row = k - app.HelpTop + 2;
      ConsoleGoto(con, 2, row);
      ConsolePutText(con, blank);
      ConsoleNewLine(con);
      ConsoleGoto(con, 2, row);
      ConsolePutText(con, app.HelpText[k]);
      ConsoleNewLine(con);
    }
    Key key = ConsoleReadWholeKey(con);
    app.LastKey = key.code;
    if (key.code == kScanUp && app.HelpTop > 0)
      --app.HelpTop;
    else if (key.code == kScanDown && app.HelpTop < kLastTop)
      ++app.HelpTop;
    else if (key.code == kKeyEsc)
      return;
  }
}

}  // namespace setkohod
